#!/usr/bin/env bash
# Every test suite: unit tests (release), the same under ASan+UBSan, each libFuzzer harness for a
# bounded time, the page's Vitest and Playwright suites, and the smoke test of the real window.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
step() { printf '\n=== %s\n' "$*"; }

step "page build"
tools/build-ui.sh

step "release build and unit tests"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j "$jobs"
(cd build/release && ctest --output-on-failure -j "$jobs" -L unit)

step "sanitizer build (ASan + UBSan) and unit tests"
cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCELQOR_SANITIZE=ON \
  -DCELQOR_SHELL=OFF -DCELQOR_BENCH=OFF >/dev/null
cmake --build build/sanitize -j "$jobs"
(cd build/sanitize && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j "$jobs" -L unit)

step "fuzzers (${CELQOR_FUZZ_SECONDS:-20} s each)"
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCELQOR_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCELQOR_FUZZ_SECONDS="${CELQOR_FUZZ_SECONDS:-20}" >/dev/null
cmake --build build/fuzz -j "$jobs"
(cd build/fuzz && ctest --output-on-failure -j "$(( jobs > 1 ? jobs / 2 : 1 ))" -L fuzz)

if [[ -f ui/package.json ]]; then
  step "page tests"
  (cd ui && CELQOR_IPC=$(pwd)/../build/release/src/harness/celqor-ipc npm test --silent)
fi

if [[ -d build/release/src/shell ]]; then
  step "smoke test of the window"
  (cd build/release && ctest --output-on-failure -j "$(( jobs > 1 ? jobs / 2 : 1 ))" -L smoke)
fi
