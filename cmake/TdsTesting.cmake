# Unit tests: GoogleTest built from Debian's sources, natively and for Windows.
# tds_add_test(name SOURCES ... LIBS ...) builds one test program and registers it
# with ctest; each program writes a JUnit report that scripts/test sums up.
set(TDS_BUILD_TESTS OFF)
if(NOT WIN32 OR TDS_WINDOWS_TESTS)
  set(TDS_BUILD_TESTS ON)
  enable_testing()
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # GoogleTest's own sources are not ours to keep warning-free.
  foreach(t gtest gtest_main gmock gmock_main)
    target_compile_options(${t} PRIVATE -w)
  endforeach()
endif()

set(TDS_TEST_RESULTS ${CMAKE_BINARY_DIR}/test-results)

# tds_add_test_program(name SOURCES ... LIBS ...) builds a test program that ctest
# does not run (the end-to-end tests start it against their fixture server).
function(tds_add_test_program name)
  if(NOT TDS_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} gmock gtest_main)
  # Helpers shared by the test programs: #include "support/..."
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
endfunction()

function(tds_add_test name)
  if(NOT TDS_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  tds_add_test_program(${name} SOURCES ${T_SOURCES} LIBS ${T_LIBS})
  add_test(NAME ${name} COMMAND ${name} --gtest_output=xml:${TDS_TEST_RESULTS}/${name}.xml)
  set_tests_properties(${name} PROPERTIES TIMEOUT 300)
endfunction()

