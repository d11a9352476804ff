# Fuzzing with clang's libFuzzer. Where clang and its fuzzer runtime are
# installed, the ordinary and the ASan+UBSan trees build a second tree of its own
# below <build>/fuzz with clang, libFuzzer, ASan and UBSan, holding only the
# fuzz targets, and ctest fuzzes each target for 30 seconds (label "fuzz"),
# starting from its seed corpus. Without clang's fuzzer nothing of this
# happens; the seed corpora are replayed by the ordinary test binaries in
# every tree all the same.
if(BRIMVEL_SANITIZE STREQUAL "thread" OR BRIMVEL_FUZZ)
  return()
endif()
find_program(BRIMVEL_CLANGXX NAMES clang++ clang++-14)
find_program(BRIMVEL_CLANG NAMES clang clang-14)
if(NOT BRIMVEL_CLANGXX OR NOT BRIMVEL_CLANG)
  return()
endif()
set(probe_dir ${CMAKE_BINARY_DIR}/CMakeFiles/fuzz-probe)
file(WRITE ${probe_dir}/probe.cpp
  "#include <cstddef>\n#include <cstdint>\n"
  "extern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n")
execute_process(
  COMMAND ${BRIMVEL_CLANGXX} -fsanitize=fuzzer,address,undefined ${probe_dir}/probe.cpp -o ${probe_dir}/probe
  RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_QUIET)
if(NOT probe_result EQUAL 0)
  message(STATUS "clang's libFuzzer is not installed: no fuzzing")
  return()
endif()

include(ExternalProject)
set(fuzz_dir ${CMAKE_BINARY_DIR}/fuzz)
ExternalProject_Add(fuzz_tree
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${fuzz_dir}
  CMAKE_GENERATOR Ninja
  CMAKE_ARGS -DCMAKE_C_COMPILER=${BRIMVEL_CLANG} -DCMAKE_CXX_COMPILER=${BRIMVEL_CLANGXX}
             -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIMVEL_FUZZ=ON -DBRIMVEL_WERROR=${BRIMVEL_WERROR}
             # The usual fuzzing build: optimised enough to run fast, with line
             # tables for the reports; full debug information and -O2 only
             # made this tree a quarter slower to build.
             "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG -fdebug-prefix-map=${CMAKE_SOURCE_DIR}=."
             "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG -fdebug-prefix-map=${CMAKE_SOURCE_DIR}=."
             # The outer tree's compiler cache, if it has one.
             -DCMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER}
             -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${fuzz_dir} --target storage_index_fuzz ftp_listing_fuzz oe_store_fuzz
                express_records_fuzz
                dbx_reader_fuzz
                folders_walk_fuzz
                outlook_records_fuzz
                copyhook_fuzz
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON)

# libFuzzer adds what it finds to the first folder and reads the seeds from
# the second; crash reports land in the working folder.
# Each area keeps its targets in the folder fuzz below its test folder.
# Further arguments go to libFuzzer as they are (a larger -max_len, say).
# libFuzzer grows its inputs from the largest seed by a few bytes for every
# thousand or so runs without news, which never comes near a -max_len far
# above the seeds in a run of minutes: a target given one takes inputs up to
# it at once (-len_control=0).
function(brimvel_add_fuzz_run target corpus)
  file(RELATIVE_PATH area_dir ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(work ${CMAKE_BINARY_DIR}/fuzz-runs/${target})
  file(MAKE_DIRECTORY ${work}/found)
  set(options ${ARGN})
  if(options MATCHES "-max_len=")
    list(APPEND options -len_control=0)
  endif()
  add_test(NAME ${target}.fuzz30s
    COMMAND ${fuzz_dir}/${area_dir}/fuzz/${target} -max_total_time=30 -rss_limit_mb=2048 -timeout=10 ${options}
            ${work}/found ${corpus}
    WORKING_DIRECTORY ${work})
  set_tests_properties(${target}.fuzz30s PROPERTIES LABELS fuzz TIMEOUT 300 COST 30)
endfunction()
