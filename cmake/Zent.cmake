# Build helpers shared by every folder.

# Adds every subfolder of the current folder that has a CMakeLists.txt, in name order,
# so that a new subsystem or transport folder joins the build by itself.
function(zent_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# Adds the C and C++ sources of the current folder (not its subfolders) to the library's objects.
function(zent_library_sources)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  target_sources(vantel_objects PRIVATE ${sources})
endfunction()

# Precompiled headers for the test programs (ZENT_PRECOMPILE_HEADERS): the first test program of
# a kind precompiles the kind's header from cmake/pch and the others of its kind reuse that file.
# The program's tests are position-independent code (Qt asks for it), which a precompiled header
# must match; those of the windows' folders take the common Qt headers as well, and each of them
# precompiles its own, since QtTest gives every program a macro of its own folder that the Qt
# headers read. All other tests are the plain kind. A kind's choice only changes how fast the
# tests build, never what they see.
function(zent_precompile_test_headers target)
  if(NOT ZENT_PRECOMPILE_HEADERS)
    return()
  endif()
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  if(rel MATCHES "^pendlor/(foundation|sensorbridge|windows)$" AND ZENT_BUILD_PENDLOR)
    set(kind widgets)
    set(header WidgetsTestCommon.h)
  elseif(rel MATCHES "^pendlor(/|$)")
    set(kind qt)
    set(header TestCommon.h)
  else()
    set(kind plain)
    set(header TestCommon.h)
  endif()
  get_property(host GLOBAL PROPERTY ZENT_PCH_TEST_HOST_${kind})
  if(host AND NOT kind STREQUAL "widgets")
    target_precompile_headers(${target} REUSE_FROM ${host})
  else()
    target_precompile_headers(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${PROJECT_SOURCE_DIR}/cmake/pch/${header}>")
    set_property(GLOBAL PROPERTY ZENT_PCH_TEST_HOST_${kind} ${target})
  endif()
endfunction()

# The windows' library parses the common Qt headers in nearly every file.
function(zent_precompile_widgets_headers target)
  if(ZENT_PRECOMPILE_HEADERS AND ZENT_BUILD_PENDLOR AND TARGET ${target})
    target_precompile_headers(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${PROJECT_SOURCE_DIR}/cmake/pch/WidgetsCommon.h>")
  endif()
endfunction()

# One GoogleTest binary for the *Test.cpp files of the current test folder.
#   zent_test_folder(LIBS lib... [SOURCES extra...] [ENV VAR=VALUE...])
function(zent_test_folder)
  cmake_parse_arguments(ARG "" "" "LIBS;SOURCES;ENV;PROPERTIES" ${ARGN})
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" name "test_${rel}")
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
  add_executable(${name} ${tests} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  zent_precompile_test_headers(${name})
  set(props)
  if(ARG_ENV)
    set(props ENVIRONMENT "${ARG_ENV}")
  endif()
  # A test's own waits are bounded; the time-out only ends one that hangs, so it leaves a loaded
  # machine (and a sanitizer build) all the room its waits may take.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 300 ${props} ${ARG_PROPERTIES})
endfunction()
