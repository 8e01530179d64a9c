#!/usr/bin/env bash
# Every test suite: the quick checks of tools/check.sh (formatting, layering, the page's lint and
# type check, the release build's unit tests, the page's Vitest), the same unit tests under
# ASan+UBSan, each libFuzzer harness for a bounded time, the page's Playwright suites, and the smoke
# test of the real window. Every flavour builds with warnings as errors; a Release (-O3) build is
# compiled as well, since the optimiser's flow analysis finds warnings the other levels do not, and
# is packed and checked as the Debian package. JOBS sets the build and test parallelism (default:
# every core).
set -euo pipefail
cd "$(dirname "$0")/.."
export JOBS=${JOBS:-$(nproc)}
jobs=$JOBS
step() { printf '\n=== %s\n' "$*"; }
# The page's tools run on a Node.js new enough for them (tools/page-node.sh).
if [[ -f ui/package.json ]]; then
  source tools/page-node.sh
  page_node_use
fi

tools/check.sh

# Compiled only: its tests are the release build's, and running them again would cost CI time.
# Its programs are the Debian package's (make package), checked after the smoke test.
step "Release (-O3) build, warnings as errors"
cmake -S . -B build/release-o3 -G Ninja -DCMAKE_BUILD_TYPE=Release -DCELQOR_WERROR=ON \
  -DCELQOR_SHELL=ON >/dev/null
cmake --build build/release-o3 -j "$jobs"

step "sanitizer build (ASan + UBSan) and unit tests"
cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCELQOR_SANITIZE=ON -DCELQOR_WERROR=ON \
  -DCELQOR_SHELL=OFF -DCELQOR_BENCH=OFF >/dev/null
cmake --build build/sanitize -j "$jobs"
(cd build/sanitize && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j "$jobs" -L unit)

step "fuzzers (${CELQOR_FUZZ_SECONDS:-20} s each)"
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCELQOR_FUZZ=ON -DCELQOR_WERROR=ON \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCELQOR_FUZZ_SECONDS="${CELQOR_FUZZ_SECONDS:-20}" >/dev/null
cmake --build build/fuzz -j "$jobs"
(cd build/fuzz && ctest --output-on-failure -j "$(( jobs > 1 ? jobs / 2 : 1 ))" -L fuzz)

if [[ -f ui/package.json ]]; then
  step "page browser tests (Playwright)"
  (cd ui && CELQOR_IPC=$(pwd)/../build/release/src/harness/celqor-ipc npm run --silent test:e2e)
fi

# A shell that was not built is an install defect (missing page build or libraries), not a skip.
step "smoke test of the window"
if [[ ! -d build/release/src/shell ]]; then
  echo "FAIL: the desktop shell was not built (see the CMake warnings of build/release)" >&2
  exit 1
fi
(cd build/release && ctest --output-on-failure -j "$(( jobs > 1 ? jobs / 2 : 1 ))" -L smoke)

step "Debian package"
tools/assets/make_icons.sh --check
deb=$(tools/package-deb.sh build/release-o3 build/release)
# Packed once more, as a later `make package` would: the same bytes.
again_dir=$(mktemp -d)
trap 'rm -rf "$again_dir"' EXIT
again=$(tools/package-deb.sh build/release-o3 "$again_dir")
tools/checks/check-package.sh "$deb" "$again"
