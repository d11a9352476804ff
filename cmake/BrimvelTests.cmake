# One GoogleTest binary per library; every test carries its area as ctest
# label. Test suites whose name ends in "Concurrency" also carry the label
# "tsan", which is the set the thread-sanitizer tree runs. MAIN names a source
# file with the binary's own main() (for example one that makes a
# QApplication first); without it GoogleTest's main is used. PROPERTIES adds
# test properties to every test of the binary (for example RESOURCE_LOCK).
# LOCKED_SUITES names the suites that take the lock "brimvel-instance", which
# every test that starts a process named "brimvel" holds (see tests/assist).
# ALONE names the tests the area runs while no other test runs (RUN_SERIAL).
# WHOLE_SHARDS splits the binary's run in one process (below) into that many
# processes, for a binary whose tests together take longer than the whole
# ctest run does.
#
# Outside the TSan tree every binary also runs whole, as the test
# "<area>_tests.InOneProcess" (labels <area> and "whole"): all its tests one
# after another in one process. ctest's process per test hides a test that
# leaves process-wide state behind for the next (a live COM object, a hook
# left installed); that run fails on it. The locked suites run so in a
# process of their own, "<area>_tests.LockedSuitesInOneProcess", which alone
# holds the lock; the ALONE tests stay out.
find_package(GTest REQUIRED)
include(GoogleTest)

# The TSan tree runs only the thread tests, so its test binaries leave out the
# test files without a Concurrency suite (files without tests, such as mains
# and test servers, stay); a binary without thread tests stays whole, as that
# tree never builds it. A changed test file configures that tree again.
function(brimvel_keep_thread_test_sources sources_var)
  set(kept "")
  set(threaded FALSE)
  foreach(source IN LISTS ${sources_var})
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE file)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    file(READ ${file} text)
    if(text MATCHES "Concurrency")
      set(threaded TRUE)
      list(APPEND kept ${source})
    elseif(NOT text MATCHES "(^|\n)(TYPED_)?TEST(_F|_P)?\\(")
      list(APPEND kept ${source})
    endif()
  endforeach()
  if(threaded)
    set(${sources_var} ${kept} PARENT_SCOPE)
  endif()
endfunction()

function(brimvel_add_tests area)
  cmake_parse_arguments(ARG "" "MAIN;WHOLE_SHARDS" "SOURCES;LIBRARIES;PROPERTIES;LOCKED_SUITES;ALONE" ${ARGN})
  set(target ${area}_tests)
  if(ARG_MAIN)
    set(gtest_main_library GTest::gtest)
  else()
    set(gtest_main_library GTest::gtest_main)
  endif()
  # Tests that share a lock run one after another: starting them before the
  # unlocked ones keeps that chain from being the end of the run.
  if(RESOURCE_LOCK IN_LIST ARG_PROPERTIES)
    list(APPEND ARG_PROPERTIES COST 5)
  endif()
  if(BRIMVEL_SANITIZE STREQUAL "thread")
    brimvel_keep_thread_test_sources(ARG_SOURCES)
  endif()
  add_executable(${target} ${ARG_SOURCES} ${ARG_MAIN})
  target_link_libraries(${target} PRIVATE ${ARG_LIBRARIES} brimvel_test_support ${gtest_main_library} GTest::gmock)
  # Every test file includes GoogleTest; compiling it once per binary saves
  # most of a test file's build time.
  target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <gmock/gmock.h> <string> <vector> <memory>)
  gtest_discover_tests(${target}
    TEST_FILTER "-*Concurrency.*"
    PROPERTIES LABELS ${area} ${ARG_PROPERTIES}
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
  if(ARG_LOCKED_SUITES)
    list(JOIN ARG_LOCKED_SUITES "|" suites)
    file(APPEND ${labels_script}
      "foreach(test IN LISTS ${target}_TESTS ${target}_TSAN_TESTS)\n"
      "  if(test MATCHES \"^(${suites})\\\\.\")\n"
      "    set_tests_properties(\${test} PROPERTIES RESOURCE_LOCK brimvel-instance COST 5)\n"
      "  endif()\n"
      "endforeach()\n")
  endif()
  # Leaks and one-definition clashes are looked for once per binary, in its
  # runs in one process below, which start every test's programs too: each
  # test's own process skips them, as they take half of a short test's time.
  # A test run alone has no such run and keeps them.
  if(BRIMVEL_SANITIZE STREQUAL "address")
    file(APPEND ${labels_script}
      "set(alone \"${ARG_ALONE}\")\n"
      "foreach(test IN LISTS ${target}_TESTS ${target}_TSAN_TESTS)\n"
      "  list(FIND alone \"\${test}\" at)\n"
      "  if(at EQUAL -1)\n"
      "    set_tests_properties(\${test} PROPERTIES ENVIRONMENT_MODIFICATION\n"
      "      \"ASAN_OPTIONS=string_append::detect_leaks=0:detect_odr_violation=0\")\n"
      "  endif()\n"
      "endforeach()\n")
  endif()
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_script}
                                                           ${PROJECT_SOURCE_DIR}/tests/TestCosts.cmake)
  brimvel_add_whole_run(${target} ${area} ALONE ${ARG_ALONE} LOCKED_SUITES ${ARG_LOCKED_SUITES}
                        SHARDS ${ARG_WHOLE_SHARDS} PROPERTIES ${ARG_PROPERTIES})
endfunction()

# brimvel_add_whole_run(TARGET AREA [ALONE TEST...] [LOCKED_SUITES SUITE...]
#                       [SHARDS N] [PROPERTIES ...])
# Runs the tests of TARGET in one process (N processes with SHARDS), the
# locked suites in one more that holds the lock, leaving out the ALONE ones.
# A run takes as long as its tests together, so it starts first and has a
# longer time limit than the single tests. The TSan tree runs only the thread
# tests.
function(brimvel_add_whole_run target area)
  cmake_parse_arguments(ARG "" "SHARDS" "ALONE;LOCKED_SUITES;PROPERTIES" ${ARGN})
  if(BRIMVEL_SANITIZE STREQUAL "thread")
    return()
  endif()
  set(locked "")
  foreach(suite IN LISTS ARG_LOCKED_SUITES)
    list(APPEND locked "${suite}.*")
  endforeach()
  brimvel_gtest_filter(filter "*" ${ARG_ALONE} ${locked})
  brimvel_add_one_process_test(${target}.InOneProcess ${target} ${area} "${filter}" "${ARG_SHARDS}"
                               ${ARG_PROPERTIES})
  if(locked)
    list(JOIN locked ":" included)
    brimvel_gtest_filter(filter "${included}" ${ARG_ALONE})
    brimvel_add_one_process_test(${target}.LockedSuitesInOneProcess ${target} ${area} "${filter}" ""
                                 ${ARG_PROPERTIES} RESOURCE_LOCK brimvel-instance)
  endif()
endfunction()

# brimvel_gtest_filter(VAR INCLUDED [EXCLUDED...]): a GoogleTest filter.
function(brimvel_gtest_filter var included)
  set(filter "${included}")
  if(ARGN)
    list(JOIN ARGN ":" excluded)
    set(filter "${filter}-${excluded}")
  endif()
  set(${var} "${filter}" PARENT_SCOPE)
endfunction()

function(brimvel_add_one_process_test name target area filter shards)
  if(NOT shards)
    set(shards 1)
  endif()
  foreach(index RANGE 1 ${shards})
    set(test ${name})
    if(shards GREATER 1)
      set(test ${name}.${index}of${shards})
    endif()
    add_test(NAME ${test} COMMAND ${target} --gtest_filter=${filter})
    if(ARGN)
      set_tests_properties(${test} PROPERTIES ${ARGN})
    endif()
    set_tests_properties(${test} PROPERTIES LABELS "${area};whole" TIMEOUT 1500 COST 1000)
    if(shards GREATER 1)
      math(EXPR shard "${index} - 1")
      set_tests_properties(${test} PROPERTIES ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${shard}")
    endif()
  endforeach()
endfunction()
