#!/usr/bin/env bash
# The quick inner loop (make check): C++ formatting and layering, the page's lint and type check,
# the release build with its unit tests, and the page's unit tests (Vitest). No sanitizers, fuzzers,
# browser or window: tools/test-all.sh (make test) runs this first, then everything else.
# JOBS sets the build and test parallelism (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
step() { printf '\n=== %s\n' "$*"; }
# The page's tools run on a Node.js new enough for them (tools/page-node.sh).
if [[ -f ui/package.json ]]; then
  source tools/page-node.sh
  page_node_use
fi

step "C++ formatting (clang-format-14) and layering"
find src tools \( -name '*.cc' -o -name '*.h' \) -print0 | xargs -0 clang-format-14 --dry-run --Werror
python3 tools/checks/check_includes.py

if [[ -f ui/package.json ]]; then
  step "page lint and type check"
  (cd ui && npm run --silent lint && npm run --silent typecheck)
fi

# The shell embeds the page, so the page is built (when its sources changed) before the back end.
step "page build"
tools/build-ui.sh

step "release build and unit tests"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCELQOR_WERROR=ON >/dev/null
cmake --build build/release -j "$jobs"
(cd build/release && ctest --output-on-failure -j "$jobs" -L unit)

if [[ -f ui/package.json ]]; then
  step "page unit tests"
  (cd ui && CELQOR_IPC=$(pwd)/../build/release/src/harness/celqor-ipc npm run --silent test:unit)
fi
