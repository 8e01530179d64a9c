#!/usr/bin/env bash
# Runs one real-window test: the program under Xvfb with a private home, the page driven by
# page_helpers.js followed by the test's script. The script's last expression must be
# `return {failures}`; the test passes when the printed record has no failures.
#   run_window_test.sh CELQOR SCRIPT [SETUP]
# SETUP, when given, is sourced first (with $tmp set) to prepare files and the environment; it may
# start background work, which is ended when the test ends. What it writes to $tmp/prelude.js
# (constants such as a peer's address) comes between the helpers and the script. A NAME.check.sh
# beside NAME.js runs after the window has closed (with $tmp and $HOME set) to check the files the
# test left behind.
set -euo pipefail
celqor=$1 script=$2 setup=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/private_home.sh"
enter_scratch
export TESTDATA=$(cd "$here/../../../testdata" && pwd)
if [[ -n $setup ]]; then
  # shellcheck source=/dev/null
  source "$setup"
fi
prelude=()
[[ -f $tmp/prelude.js ]] && prelude=("$tmp/prelude.js")
cat "$here/page_helpers.js" "${prelude[@]}" "$script" > "$tmp/script.js"
CELQOR_TEST_SCRIPT=$tmp/script.js timeout 120 xvfb-run -a -s "-screen 0 1920x1080x24" "$celqor" \
  > "$tmp/out.json" 2> "$tmp/err.txt" || { echo "FAIL: exit $?: $(tail -n 20 "$tmp/err.txt")" >&2; exit 1; }
result=$(tail -n 1 "$tmp/out.json")
[[ $result == '{"failures":[]}' ]] || { echo "FAIL: $result" >&2; exit 1; }
check=${script%.js}.check.sh
if [[ -f $check ]]; then
  tmp=$tmp bash "$check" || { echo "FAIL: $(basename "$check")" >&2; exit 1; }
fi
echo "passed: $(basename "$script")"
