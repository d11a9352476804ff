# One GoogleTest binary per library; every test carries its area as ctest
# label. Test suites whose name ends in "Concurrency" also carry the label
# "tsan", which is the set the thread-sanitizer tree runs.
find_package(GTest REQUIRED)
include(GoogleTest)

function(brimvel_add_tests area)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
  set(target ${area}_tests)
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBRARIES} brimvel_test_support GTest::gtest_main GTest::gmock)
  gtest_discover_tests(${target}
    TEST_FILTER "-*Concurrency.*"
    PROPERTIES LABELS ${area}
    DISCOVERY_TIMEOUT 60)
  gtest_discover_tests(${target}
    TEST_FILTER "*Concurrency.*"
    TEST_LIST ${target}_TSAN_TESTS
    DISCOVERY_TIMEOUT 60)
  # gtest_discover_tests cannot pass a list-valued property, so the two
  # labels are set by a script that ctest runs after the discovered ones.
  set(labels_script ${CMAKE_CURRENT_BINARY_DIR}/${target}_tsan_labels.cmake)
  file(WRITE ${labels_script}
    "if(${target}_TSAN_TESTS)\n"
    "  set_tests_properties(\${${target}_TSAN_TESTS} PROPERTIES LABELS \"${area};tsan\")\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_script})
endfunction()
