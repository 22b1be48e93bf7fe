# bc_add_test(NAME SOURCES ... [LIBS ...] [TSAN] [LABELS ...])
# Adds a GoogleTest executable and registers its tests with ctest. In a
# sanitizer build only the tests marked TSAN are built at all.
function(bc_add_test name)
  cmake_parse_arguments(T "TSAN" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(BC_SANITIZE AND NOT T_TSAN)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE BC_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data")
  set(labels ${T_LABELS})
  if(T_TSAN)
    list(APPEND labels tsan)
  endif()
  # Test names start with the program name, so "ctest -R integration_server" picks an area.
  gtest_discover_tests(${name} TEST_PREFIX "${name}." DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${labels}")
endfunction()
include(GoogleTest)
