# Helpers that keep each module's CMakeLists short and put tests, benchmarks and fuzzers beside the
# code they exercise.

# celqor_expose_headers(<target> <module> [DIR <directory>])
# Lets the target, and everything that links it, include the module's headers as "<module>/<file>.h"
# and nothing else of the tree: ${CMAKE_BINARY_DIR}/include/<module>/<module> is a link to the
# module's directory (DIR, by default the current source directory) and
# ${CMAKE_BINARY_DIR}/include/<module> the target's public include directory. A module that includes
# a header of a module it does not link therefore fails to compile.
function(celqor_expose_headers target module)
  cmake_parse_arguments(ARG "" "DIR" "" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  if(ARG_DIR)
    set(dir ${ARG_DIR})
  endif()
  set(root ${CMAKE_BINARY_DIR}/include/${module})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${dir} ${root}/${module} SYMBOLIC)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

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
                   ${CMAKE_SOURCE_DIR}/tools/testing/run_fuzzer.sh $<TARGET_FILE:${name}> ${work}
                   ${CELQOR_FUZZ_SECONDS} ${seeds})
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 600)
endfunction()
