# bc_add_test(NAME SOURCES ... [LIBS ...] [TSAN] [LABELS ...] [ENVIRONMENT VAR=value ...])
# Adds a GoogleTest executable and registers its tests with ctest. In a
# sanitizer build only the tests marked TSAN are built at all, unless
# BC_SANITIZE_ALL is set (an address-sanitizer run of everything, by hand).
# BC_TEST_PROGRAM_FLAGS: compiler flags for the test programs' own files
# only (./test compiles them at -O1: the code they test keeps the build's
# own flags, in its libraries).
set(BC_TEST_PROGRAM_FLAGS "" CACHE STRING "extra compiler flags for the test programs' own files")
function(bc_add_test name)
  cmake_parse_arguments(T "TSAN" "" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  if(BC_SANITIZE AND NOT T_TSAN AND NOT BC_SANITIZE_ALL)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 6)
  # In a batch a test file is an included file, and GCC then warns about every
  # fixture of an unnamed namespace used as a test's base.
  target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage> ${BC_TEST_PROGRAM_FLAGS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE BC_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data"
                                              BC_ARTIFACTS_DIR="${CMAKE_BINARY_DIR}/test-artifacts")
  set(labels ${T_LABELS})
  if(T_TSAN)
    list(APPEND labels tsan)
  endif()
  # Test names start with the program name, so "ctest -R integration_catalogue" picks an area.
  gtest_discover_tests(${name} TEST_PREFIX "${name}." DISCOVERY_TIMEOUT 60)
  # Properties with several values (two labels, an environment) do not come
  # through gtest_discover_tests' PROPERTIES whole, so a script that ctest
  # reads after the discovered tests sets them on each of them.
  set(props "${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake")
  file(WRITE "${props}"
    "foreach(test IN LISTS ${name}_TESTS)\n"
    "  set_tests_properties(\"\${test}\" PROPERTIES LABELS \"${labels}\" ENVIRONMENT \"${T_ENVIRONMENT}\")\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${props}")
endfunction()
include(GoogleTest)
