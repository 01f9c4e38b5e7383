# Installs the library into a fresh prefix, builds the C consumer as a separate project that
# finds the installed package, and runs its short path.
#   cmake -DBUILD_DIR=... -DCONSUMER=Consumer.c -DWORK=... -DC_COMPILER=... -DSANITIZE_FLAGS=... -P InstallTest.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/project)
function(step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed: ${ARGN}\n${out}\n${err}")
  endif()
endfunction()

step(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK}/prefix --component Vantel1)
file(COPY ${CONSUMER} DESTINATION ${WORK}/project)
file(WRITE ${WORK}/project/CMakeLists.txt [=[
cmake_minimum_required(VERSION 3.25)
project(InstalledConsumer LANGUAGES C)
find_package(Vantel1 1.0 REQUIRED)
add_executable(consumer Consumer.c)
set_target_properties(consumer PROPERTIES C_STANDARD 11 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
target_compile_options(consumer PRIVATE -Wall -Wextra -Werror)
target_link_libraries(consumer PRIVATE Vantel1::Vantel1)
]=])
step(${CMAKE_COMMAND} -S ${WORK}/project -B ${WORK}/build -G Ninja -DCMAKE_C_COMPILER=${C_COMPILER}
     -DCMAKE_PREFIX_PATH=${WORK}/prefix "-DCMAKE_C_FLAGS=${SANITIZE_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${SANITIZE_FLAGS}")
step(${CMAKE_COMMAND} --build ${WORK}/build)
# The link interface is the library alone.
file(READ ${WORK}/build/build.ninja rules)
if(rules MATCHES "boost|vantel_objects|${BUILD_DIR}/vantel/")
  message(FATAL_ERROR "the consumer links more than the installed library")
endif()
foreach(link IN ITEMS libVantel1.so libVantel1.so.1)
  if(NOT IS_SYMLINK ${WORK}/prefix/lib/${link})
    message(FATAL_ERROR "lib/${link} is not a link")
  endif()
endforeach()
# A CAN driver made through the installed library loads its adapter libraries from beside it.
foreach(adapter IN ITEMS libcanusb.so libcanpci.so libcanchd.so)
  if(NOT EXISTS ${WORK}/prefix/lib/${adapter})
    message(FATAL_ERROR "lib/${adapter} is not installed beside the library")
  endif()
endforeach()
step(${WORK}/build/consumer short)
