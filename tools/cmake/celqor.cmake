# Helpers that keep each module's CMakeLists short and put tests, benchmarks and fuzzers beside the
# code they exercise.

# celqor_test(<name> SOURCES <files...> LIBS <targets...>)
# A GoogleTest executable registered with ctest. Built in the default and sanitize flavours.
function(celqor_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(CELQOR_FUZZ)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE CELQOR_TESTDATA="${CELQOR_TESTDATA}")
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES LABELS unit)
endfunction()

# celqor_benchmark(<name> SOURCES <files...> LIBS <targets...>)
# A Google Benchmark executable; not run by ctest (see `make bench`).
function(celqor_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(CELQOR_FUZZ OR CELQOR_SANITIZE OR NOT CELQOR_BENCH)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
  target_compile_definitions(${name} PRIVATE CELQOR_TESTDATA="${CELQOR_TESTDATA}")
endfunction()

# celqor_fuzzer(<name> SOURCES <files...> LIBS <targets...> [CORPUS <dirs...>])
# A libFuzzer harness, built only in the fuzz flavour and run by ctest for CELQOR_FUZZ_SECONDS over a
# scratch copy of its seed corpora (the checked-in seeds are never modified).
function(celqor_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;CORPUS" ${ARGN})
  if(NOT CELQOR_FUZZ)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
  set(seeds "")
  if(ARG_CORPUS)
    set(seeds ${ARG_CORPUS})
  endif()
  add_test(NAME ${name}
           COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1
                   ${CMAKE_SOURCE_DIR}/tools/run_fuzzer.sh $<TARGET_FILE:${name}> ${work}
                   ${CELQOR_FUZZ_SECONDS} ${seeds})
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 600)
endfunction()
