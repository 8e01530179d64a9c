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
  cat << 'JS'
// The click as user input through the shell, its time taken inside the click itself.
let clickedAt = 0;
const timedClick = async (element) => {
  window.__celqorTestClick = () => {
    clickedAt = performance.now();
    element.click();
  };
  await window.__CELQOR__.invoke("test_user_click", {});
};
await click("Open");
const item = await waitFor(() => button("Timeline (.stream / .stfr)"));
check("open menu", item !== null);
// Phases, relative to the click: the command's request until its answer's headers, and the
// worker's first job from its request to its answer.
const phases = {};
const fetchAnswer = window.fetch.bind(window);
window.fetch = async (url, init) => {
  const start = performance.now();
  const response = await fetchAnswer(url, init);
  // A long request goes in pieces: from the first piece's request to the last one's answer.
  if (String(url).endsWith("/parse_stream_columns")) phases.command = [phases.command?.[0] ?? start, performance.now()];
  return response;
};
const post = Worker.prototype.postMessage;
Worker.prototype.postMessage = function (message, transfer) {
  const start = performance.now();
  this.addEventListener("message", () => (phases.worker ??= [start, performance.now()]), { once: true });
  return post.call(this, message, transfer);
};
const gaps = [];
let watching = true;
let longestGap = 0;
const watch = (async () => {
  let last = performance.now();
  while (watching) {
    await frame();
    const now = performance.now();
    if (clickedAt > 0) {
      const gap = now - Math.max(last, clickedAt);
      longestGap = Math.max(longestGap, gap);
      if (gap > 50) gaps.push([Math.round(Math.max(last, clickedAt) - clickedAt), Math.round(gap)]);
    }
    last = now;
  }
})();
await timedClick(item);
const canvas = await waitFor(() => document.querySelector(".tl-canvas"), 60000);
check("canvas shown", canvas !== null);
await frame();
const drawnAt = await new Promise((r) => requestAnimationFrame(() => r(performance.now())));
watching = false;
await watch;
// The worker's own measures, taken again in the page's timeline.
for (const name of ["timeline: spans", "timeline: index"]) {
  const m = performance.getEntriesByName(name).pop();
  if (m) phases[name] = [m.startTime, m.startTime + m.duration];
}
check("stream loaded", /^Loaded stream million\.stfr: 1000000 events/.test(statusText()), statusText());

// Pan and zoom, paced: a frame without input lies between two inputs.
const rect = canvas.getBoundingClientRect();
const plot = rect.width - 226;
let rafWork = 0;
const raf = window.requestAnimationFrame.bind(window);
window.requestAnimationFrame = (callback) =>
  raf((t) => {
    const start = performance.now();
    try {
      callback(t);
    } finally {
      rafWork += performance.now() - start;
    }
  });
let seed = 12345;
const random = () => (seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) / 4294967296;
const steps = [];
for (let c = 0; c < 4; c++) {
  const depth = c % 3 === 2 ? 24 : 16;
  for (let i = 0; i < depth; i++) steps.push({ deltaY: -100 });
  for (let i = 0; i < 16; i++)
    steps.push(i % 2 === 0 ? { deltaY: random() < 0.5 ? -120 : 120, shiftKey: true } : { deltaX: random() < 0.5 ? -80 : 80 });
  for (let i = 0; i < depth; i++) steps.push({ deltaY: 100 });
}
const times = [];
const parts = [];
const latencies = [];
const intervals = [];
// The display's own pace: intervals between frames that have nothing to do.
const idle = [];
await frame();
let idleFrom = await new Promise((r) => raf(r));
for (let i = 0; i < 120; i++) {
  const t = await new Promise((r) => raf(r));
  idle.push(t - idleFrom);
  idleFrom = t;
}
for (const init of steps) {
  const x = rect.left + 210 + random() * plot;
  const y = rect.top + 28 + random() * (rect.height - 36);
  const before = await new Promise((r) => raf(r));
  performance.mark("timeline input");
  const t0 = performance.now();
  canvas.dispatchEvent(new PointerEvent("pointermove", { clientX: x, clientY: y, bubbles: true, pointerId: 1, pointerType: "mouse" }));
  canvas.dispatchEvent(new WheelEvent("wheel", { ...init, clientX: x, clientY: y, bubbles: true, cancelable: true }));
  await nextTask();
  const handling = performance.now() - t0;
  rafWork = 0;
  const rendering = await new Promise((done) =>
    raf((t) => {
      intervals.push(t - before);
      const start = performance.now();
      void nextTask().then(() => {
        performance.mark("timeline drawn");
        done(performance.now() - start);
      });
    }),
  );
  times.push(handling + rafWork + rendering);
  parts.push([handling, rafWork, rendering]);
  latencies.push(performance.measure("timeline input to drawn", "timeline input", "timeline drawn").duration);
}
const at = (p, list = times) => percentile(list, p);
return {
  failures,
  openMs: round(drawnAt - clickedAt),
  longestGapMs: round(longestGap),
  frameP50Ms: round(at(50)),
  frameP95Ms: round(at(95)),
  frameMaxMs: round(at(100)),
  idleP50Ms: round(at(50, idle)),
  idleP95Ms: round(at(95, idle)),
  latencyP50Ms: round(at(50, latencies)),
  latencyP95Ms: round(at(95, latencies)),
  intervalP50Ms: round(at(50, intervals)),
  intervalP95Ms: round(at(95, intervals)),
  // Medians and 95th percentiles of the frame's parts: input handling (and the render it causes),
  // the animation-frame callbacks (the canvas draw), the rendering steps after them.
  frameParts: [0, 1, 2].map((k) => round(at(50, parts.map((p) => p[k])))),
  frameParts95: [0, 1, 2].map((k) => round(at(95, parts.map((p) => p[k])))),
  phases: Object.fromEntries(Object.entries(phases).map(([k, [a, b]]) => [k, [Math.round(a - clickedAt), Math.round(b - clickedAt)]])),
  gaps,
};
JS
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
