#!/usr/bin/env bash
# Benchmark of the timeline in the real window (not a test), with the browser benchmark's synthetic
# stream of 1,000,000 events in STFR frames (about 8 MB, ui/bench/stream_gen.ts). Each run starts
# the window afresh and measures:
#   open    from the click on Open > "Timeline (.stream / .stfr)" (the file dialog answered at once
#           by CELQOR_TEST_PICK) until the frame after the timeline's canvas is on screen;
#   gap     the longest time between two animation frames meanwhile;
#   idle    the interval between two animation frames with nothing to do: the display's own pace
#           (under Xvfb about 16-18 ms), the floor under any interval below;
#   frame   pan and zoom with the wheel over the canvas, one input every other frame, the pointer
#           hovering each time: per input, the main-thread time of its handling, of the next
#           animation-frame callbacks (the draw) and of the rendering after them (as the browser
#           benchmark's "wall" figure): the page's work per frame, p50 and p95 over the run;
#   latency per input, from the input to the end of the rendering that shows it (performance marks
#           "timeline input" and "timeline drawn"): the work plus the wait for the display's frame;
#   interval per input, from the animation frame before the input to the one that draws it.
# It prints each run and the medians over the runs, then the browser benchmark's figures
# (Chromium, ui/bench/timeline.bench.ts) unless CELQOR_BENCH_NO_BROWSER=1.
#   tools/bench/bench-timeline.sh [build-dir] [runs]      (default build/release, 5 runs)
# The machine's load average is printed before and after: the figures are only comparable between
# runs made under similar load (alternate the builds compared, and compare medians).
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build/release}
runs=${2:-5}
celqor=$build/src/shell/celqor
[[ -x $celqor ]] || { echo "no shell binary under $build" >&2; exit 1; }
source "$here/src/shell/window_tests/private_home.sh"
enter_scratch

stream=$tmp/million.stfr
(cd "$here/ui" && npx --no-install rolldown bench/write_stream.ts --platform node --format esm \
  -o "$tmp/write_stream.mjs" > /dev/null)
node "$tmp/write_stream.mjs" "$stream" 1000000 256

{
  cat "$here/src/shell/window_tests/page_helpers.js" "$here/tools/bench/page_measures.js"
  printf 'const kStreamName = "million.stfr";\nconst kStreamEvents = 1000000;\nconst kOpenTimeoutMs = 60000;\n'
  cat "$here/tools/bench/timeline_open.js"
} > "$tmp/bench.js"

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
: > "$tmp/runs.jsonl"
for run in $(seq "$runs"); do
  CELQOR_TEST_SCRIPT=$tmp/bench.js CELQOR_TEST_PICK=$stream timeout 300 \
    xvfb-run -a -s "-screen 0 1920x1080x24" "$celqor" > "$tmp/out.json" 2> "$tmp/err.txt" ||
    { echo "bench failed: $(tail -n 20 "$tmp/err.txt")" >&2; exit 1; }
  line=$(tail -n 1 "$tmp/out.json")
  echo "run $run: $line"
  echo "$line" >> "$tmp/runs.jsonl"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 - "$tmp/runs.jsonl" << 'PY'
import json, statistics, sys
runs = [json.loads(line) for line in open(sys.argv[1])]
bad = [r["failures"] for r in runs if r["failures"]]
if bad:
    sys.exit(f"failures: {bad}")
m = lambda key: statistics.median(r[key] for r in runs)
print(f"real window (WebKitGTK), median of {len(runs)} runs:")
print(f"  1M-event stream, click to timeline drawn: {m('openMs'):.0f} ms (target <= 1500)")
print(f"  longest frame gap meanwhile:             {m('longestGapMs'):.0f} ms (target <= 100)")
over = statistics.median(sum(1 for _, gap in r["gaps"] if gap > 100) for r in runs)
print(f"  frame gaps over 100 ms meanwhile:        {over:.0f} (target 0)")
print(f"  idle frame interval p50 / p95:           {m('idleP50Ms'):.1f} / {m('idleP95Ms'):.1f} ms (the display's pace)")
print(f"  pan/zoom frame work p50 / p95:           {m('frameP50Ms'):.1f} / {m('frameP95Ms'):.1f} ms (target p95 <= 16.7)")
parts = [statistics.median(r["frameParts"][k] for r in runs) for k in range(3)]
print(f"    of which input / draw / rendering:     {parts[0]:.1f} / {parts[1]:.1f} / {parts[2]:.1f} ms (medians)")
parts = [statistics.median(r["frameParts95"][k] for r in runs) for k in range(3)]
print(f"                                           {parts[0]:.1f} / {parts[1]:.1f} / {parts[2]:.1f} ms (p95 of each)")
print(f"  pan/zoom input to drawn p50 / p95:       {m('latencyP50Ms'):.1f} / {m('latencyP95Ms'):.1f} ms (work and the wait for a frame)")
print(f"  pan/zoom frame interval p50 / p95:       {m('intervalP50Ms'):.1f} / {m('intervalP95Ms'):.1f} ms")
PY

if [[ ${CELQOR_BENCH_NO_BROWSER:-0} != 1 ]]; then
  echo "browser preview (Chromium), ui/bench/timeline.bench.ts:"
  (cd "$here/ui" && "$here/tools/build-ui.sh" && npx --no-install playwright test -c bench/playwright.config.ts \
    timeline.bench.ts --reporter=line 2>&1 | grep -E '^(stream|1M|4 MiB)' || true)
fi
