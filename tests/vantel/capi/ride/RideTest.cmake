# Installs the library into a fresh prefix, builds the C ride as a project of its own that
# finds the installed package, and runs it against the sensor simulator program.
#   cmake -DBUILD_DIR=... -DRIDE=Ride.c -DSENSORSIM=... -DWORK=... -DC_COMPILER=... -DSANITIZE_FLAGS=... -P RideTest.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/project ${WORK}/run)
function(run_step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGN}\n${out}\n${err}")
  endif()
  message("${out}${err}")
endfunction()

run_step(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK}/prefix --component Vantel1)
file(COPY ${RIDE} DESTINATION ${WORK}/project)
file(WRITE ${WORK}/project/CMakeLists.txt [=[
cmake_minimum_required(VERSION 3.25)
project(InstalledRide LANGUAGES C)
find_package(Vantel1 1.0 REQUIRED)
add_executable(ride Ride.c)
set_target_properties(ride PROPERTIES C_STANDARD 11 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
target_compile_options(ride PRIVATE -Wall -Wextra -Werror)
target_link_libraries(ride PRIVATE Vantel1::Vantel1)
]=])
run_step(${CMAKE_COMMAND} -S ${WORK}/project -B ${WORK}/build -G Ninja -DCMAKE_C_COMPILER=${C_COMPILER}
         -DCMAKE_PREFIX_PATH=${WORK}/prefix "-DCMAKE_C_FLAGS=${SANITIZE_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${SANITIZE_FLAGS}")
run_step(${CMAKE_COMMAND} --build ${WORK}/build)
run_step(${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH timeout 120 ${WORK}/build/ride ${SENSORSIM} ${WORK}/run)
