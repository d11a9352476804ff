# One GoogleTest binary per library. Each binary runs whole: its tests one
# after another in one process, as the test "<area>_tests.InOneProcess"
# (labels <area>), split into SHARDS processes ("...InOneProcess.KofN") that
# ctest runs side by side where the binary's tests together take long. So
# every test runs once, and a test that leaves process-wide state behind for
# the next (a live COM object, a hook left installed, a font) fails there.
# MAIN names a source file with the binary's own main() (for example one that
# makes a QApplication first); without it GoogleTest's main is used.
# PROPERTIES adds test properties to every run of the binary (for example
# RESOURCE_LOCK). LOCKED_SUITES names the suites that take the lock
# "brimvel-instance", which every test that starts a process named "brimvel"
# holds (see tests/assist): they run in one more process,
# "<area>_tests.LockedSuitesInOneProcess", which alone holds the lock. ALONE
# names the tests that run each in a process of its own while no other test
# runs (RUN_SERIAL). EXCLUDED names tests that another run of the area runs.
# NO_REPORT leaves out the binary's XML report, for a binary whose whole run
# the report's writing upsets; scripts/test then counts its runs only.
# COST is the seconds a run of the binary takes in the
# ASan+UBSan tree, whole (before the split into shards): ctest -j starts the
# longest runs first, so they run beside the many short ones instead of being
# the last ones left.
#
# Test suites whose name ends in "Concurrency" are the thread tests: the TSan
# tree runs only those, whole as well, as "<area>_tests.Concurrency" (labels
# <area> and "tsan").
#
# Every run writes GoogleTest's report to <build>/test-reports, from which
# scripts/test counts and names the tests. One test runs alone with the
# binary's --gtest_filter (see the README).
find_package(GTest REQUIRED)

# The TSan tree runs only the thread tests, so its test binaries leave out the
# test files without a Concurrency suite (files without tests, such as mains
# and test servers, stay); a binary without thread tests stays whole, as that
# tree never builds it. A changed test file configures that tree again.
function(brimvel_keep_thread_test_sources sources_var threaded_var)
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
  set(${threaded_var} ${threaded} PARENT_SCOPE)
endfunction()

function(brimvel_add_tests area)
  cmake_parse_arguments(ARG "NO_REPORT" "MAIN;WHOLE_SHARDS;COST"
                        "SOURCES;LIBRARIES;PROPERTIES;LOCKED_SUITES;ALONE;EXCLUDED" ${ARGN})
  set(target ${area}_tests)
  if(ARG_MAIN)
    set(gtest_main_library GTest::gtest)
  else()
    set(gtest_main_library GTest::gtest_main)
  endif()
  set(threaded FALSE)
  if(BRIMVEL_SANITIZE STREQUAL "thread")
    brimvel_keep_thread_test_sources(ARG_SOURCES threaded)
  endif()
  add_executable(${target} ${ARG_SOURCES} ${ARG_MAIN})
  target_link_libraries(${target} PRIVATE ${ARG_LIBRARIES} brimvel_test_support ${gtest_main_library} GTest::gmock)
  # Every test file includes GoogleTest; compiling it once per binary saves
  # most of a test file's build time.
  target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <gmock/gmock.h> <string> <vector> <memory>)
  if(threaded)
    brimvel_add_one_process_test(${target}.Concurrency ${target} "${area};tsan" "*Concurrency.*" "" ""
                                 ${ARG_PROPERTIES})
  endif()
  if(ARG_NO_REPORT)
    set(BRIMVEL_NO_REPORT TRUE)
  endif()
  brimvel_add_whole_run(${target} ${area} ALONE ${ARG_ALONE} LOCKED_SUITES ${ARG_LOCKED_SUITES}
                        EXCLUDED ${ARG_EXCLUDED} SHARDS ${ARG_WHOLE_SHARDS} COST ${ARG_COST} PROPERTIES ${ARG_PROPERTIES})
endfunction()

# brimvel_add_whole_run(TARGET AREA [ALONE TEST...] [LOCKED_SUITES SUITE...]
#                       [EXCLUDED PATTERN...] [SHARDS N] [COST SECONDS]
#                       [PROPERTIES ...])
# Runs the tests of TARGET in one process (N processes with SHARDS), the
# locked suites in one more that holds the lock, and each ALONE test in one
# of its own; EXCLUDED names tests that another run of the area runs. The
# TSan tree runs only the thread tests.
function(brimvel_add_whole_run target area)
  cmake_parse_arguments(ARG "" "SHARDS;COST" "ALONE;LOCKED_SUITES;EXCLUDED;PROPERTIES" ${ARGN})
  if(BRIMVEL_SANITIZE STREQUAL "thread")
    return()
  endif()
  set(locked "")
  foreach(suite IN LISTS ARG_LOCKED_SUITES)
    list(APPEND locked "${suite}.*")
  endforeach()
  brimvel_gtest_filter(filter "*" ${ARG_ALONE} ${locked} ${ARG_EXCLUDED})
  brimvel_add_one_process_test(${target}.InOneProcess ${target} ${area} "${filter}" "${ARG_SHARDS}" "${ARG_COST}"
                               ${ARG_PROPERTIES})
  if(locked)
    list(JOIN locked ":" included)
    brimvel_gtest_filter(filter "${included}" ${ARG_ALONE})
    # The lock's chain runs one test after another: started first, it is not
    # the end of the run.
    brimvel_add_one_process_test(${target}.LockedSuitesInOneProcess ${target} ${area} "${filter}" "" 100000
                                 ${ARG_PROPERTIES} RESOURCE_LOCK brimvel-instance)
  endif()
  foreach(test IN LISTS ARG_ALONE)
    brimvel_add_one_process_test(${test} ${target} ${area} "${test}" "" "" ${ARG_PROPERTIES} RUN_SERIAL TRUE)
  endforeach()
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

# brimvel_add_one_process_test(NAME TARGET LABELS FILTER SHARDS COST [PROPERTY VALUE...])
function(brimvel_add_one_process_test name target labels filter shards cost)
  if(NOT shards)
    set(shards 1)
  endif()
  # Without a COST of its own a binary's run still starts before the fuzz
  # runs and the tools' tests, which take half a minute each.
  if(NOT cost)
    math(EXPR cost "100 * ${shards}")
  endif()
  math(EXPR shard_cost "${cost} / ${shards}")
  set(reports ${CMAKE_BINARY_DIR}/test-reports)
  foreach(index RANGE 1 ${shards})
    set(test ${name})
    if(shards GREATER 1)
      set(test ${name}.${index}of${shards})
    endif()
    if(BRIMVEL_NO_REPORT)
      add_test(NAME ${test} COMMAND ${target} --gtest_filter=${filter})
    else()
      add_test(NAME ${test} COMMAND ${target} --gtest_filter=${filter} --gtest_output=xml:${reports}/${test}.xml)
    endif()
    if(ARGN)
      set_tests_properties(${test} PROPERTIES ${ARGN})
    endif()
    # A run that has not ended after 40 minutes hangs, even on a machine of
    # two cores; a test that fails names itself in the run's output.
    set_tests_properties(${test} PROPERTIES LABELS "${labels}" TIMEOUT 2400 COST ${shard_cost})
    if(shards GREATER 1)
      math(EXPR shard "${index} - 1")
      set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards}" "GTEST_SHARD_INDEX=${shard}")
    endif()
  endforeach()
endfunction()

# brimvel_path_definitions(TARGET DEFINITION...): definitions that hold a
# path of this clone or of its build, given only to the target's own source
# files that name them. The compiler cache hashes every definition, so one on
# all of a target's files would keep a clone in another folder (as each CI
# run is) from every cached object of the target.
function(brimvel_path_definitions target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  foreach(source IN LISTS sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} OUTPUT_VARIABLE file)
    if(NOT EXISTS ${file})
      continue()
    endif()
    file(READ ${file} text)
    set(used "")
    foreach(definition IN LISTS ARGN)
      string(REGEX MATCH "^[A-Za-z0-9_]+" name "${definition}")
      if(text MATCHES "[^A-Za-z0-9_]${name}[^A-Za-z0-9_]")
        list(APPEND used "${definition}")
      endif()
    endforeach()
    if(used)
      set_property(SOURCE ${source} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_DEFINITIONS ${used})
    endif()
  endforeach()
endfunction()
