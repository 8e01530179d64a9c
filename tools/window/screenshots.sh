#!/usr/bin/env bash
# Renders every view of the real window in both themes at 1480x920 and 1100x720, with the demo
# session (or a small dump where there is no demo), into build/screenshots/*.png.
#   tools/window/screenshots.sh [CELQOR_BINARY]
set -euo pipefail
cd "$(dirname "$0")/../.."
celqor=${1:-build/release/src/shell/celqor}
out=$(pwd)/build/screenshots
mkdir -p "$out"
rm -f "$out"/*.png
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
{ printf 'const kOut = "%s";\n' "$out"; cat tools/window/screenshots.js; } > "$tmp/shots.js"
CELQOR_TEST_PICK=$(pwd)/testdata/dump/v5_random_histograms.bin \
  src/shell/window_tests/run_window_test.sh "$celqor" "$tmp/shots.js"
ls "$out"
