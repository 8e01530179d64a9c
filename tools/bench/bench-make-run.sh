#!/usr/bin/env bash
# Benchmark (not a test) of `make run` on a built tree: from the command's launch to the window's
# first paint, against the program's own start (build/release/src/shell/celqor) to its first paint.
# Prints the median of RUNS starts of each (default 5; the two alternate, after one of each that is
# not counted) and the ratio of the two medians (goal: at most 1.5). Every start runs under one X
# server, one session bus and one private home, with the test hook; first paint is the page's mark,
# as tools/bench/bench-startup.sh reads it.
#   tools/bench/bench-make-run.sh [--runs N]
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
runs=5
while (($#)); do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    *) echo "usage: $0 [--runs N]" >&2; exit 2 ;;
  esac
done
celqor=$here/build/release/src/shell/celqor
[[ -x $celqor ]] || { echo "no program at $celqor: run make run once first" >&2; exit 1; }
source "$here/src/shell/window_tests/private_home.sh"
enter_scratch

# The instant of the first paint, in epoch milliseconds.
cat > "$tmp/probe.js" << 'JS'
const startup = window.__celqorStartup;
for (let i = 0; i < 2000 && startup.firstPaint === undefined; ++i) {
  await new Promise((r) => setTimeout(r, 5));
}
return performance.timeOrigin + startup.firstPaint;
JS
# start.sh OUT COMMAND...: one start; OUT.launch gets the launch instant (epoch ns), OUT.stdout the
# output, whose last line is the probe's answer.
cat > "$tmp/start.sh" << 'SH'
out=$1; shift
date +%s%N > "$out.launch"
exec "$@" > "$out.stdout" 2> "$out.stderr"
SH
# starts.sh TMP RUNS CELQOR HERE: a start of each not counted, then RUNS rounds of one of each.
cat > "$tmp/starts.sh" << 'SH'
tmp=$1; runs=$2; celqor=$3; here=$4
i=0
while [ "$i" -le "$runs" ]; do
  sh "$tmp/start.sh" "$tmp/make.$i" make --no-print-directory -C "$here" run || exit 1
  sh "$tmp/start.sh" "$tmp/own.$i" "$celqor" || exit 1
  i=$((i + 1))
done
SH

echo "machine: $(nproc --all) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
session=()
if [[ -z ${DBUS_SESSION_BUS_ADDRESS:-} ]] && command -v dbus-run-session > /dev/null; then
  session=(dbus-run-session --)
fi
# make's own variables stay out of the measured `make run`.
env -u MAKEFLAGS -u MAKELEVEL -u MFLAGS CELQOR_TEST_SCRIPT="$tmp/probe.js" "${session[@]}" \
  xvfb-run -a -s "-screen 0 1920x1080x24" sh "$tmp/starts.sh" "$tmp" "$runs" "$celqor" "$here" \
  > "$tmp/session.log" 2>&1 || {
  echo "a start failed:" >&2
  cat "$tmp"/*.stderr "$tmp/session.log" >&2
  exit 1
}

# The milliseconds from launch to first paint of each counted start of KIND, one a line.
durations() {
  local i
  for ((i = 1; i <= runs; ++i)); do
    awk -v launch="$(cat "$tmp/$1.$i.launch")" 'END { printf "%.0f\n", $0 - launch / 1e6 }' \
      "$tmp/$1.$i.stdout"
  done
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
make_ms=$(durations make | median)
own_ms=$(durations own | median)
echo "make run -> first paint: median ${make_ms} ms ($(durations make | paste -sd' '))"
echo "celqor   -> first paint: median ${own_ms} ms ($(durations own | paste -sd' '))"
awk -v a="$make_ms" -v b="$own_ms" 'BEGIN {
  r = a / b
  printf "make run / program: %.2f (goal <= 1.5: %s)\n", r, r <= 1.5 ? "met" : "missed"
}'
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
