#!/usr/bin/env bash
# Benchmark (not a test): scrolling the metrics table with a 65,535-record snapshot in the real
# window (WebKitGTK under Xvfb, 1920x1080). The table is scrolled from top to bottom by wheel notches
# (120 px a frame) and by page jumps (2,400 px a frame). Per kind of step, printed: `interval`, the
# time between animation frames (p50, p95, p99, max, and the intervals over 16.7 ms); `work`, the
# page's main-thread time per frame, from the scroll event (performance mark "metrics scroll") to
# the end of the rendering after the frame's callbacks (mark "metrics drawn"); `stale`, the frames
# drawn without the rows the view shows (rows rendered a task later appear one frame late). `idle`
# is the interval with nothing moving, the display's own pace under Xvfb (about 16-18 ms), the
# floor under every interval. Target: p95 <= 16.7 ms.
#   tools/bench/bench-metrics-scroll.sh [CELQOR_BINARY]
set -euo pipefail
cd "$(dirname "$0")/../.."
celqor=${1:-build/release/src/shell/celqor}
source src/shell/window_tests/private_home.sh
enter_scratch
tools/bench/make_big_dump.py "$tmp/max.bin"
{
  cat src/shell/window_tests/page_helpers.js tools/bench/page_measures.js
  cat << 'JS'
await click("Browse Snapshot…");
check("loaded", await waitForStatus(/ records\)$/, 30000), statusText());
await sleep(3000);
const stats = (xs) => ({
  frames: xs.length,
  p50: round(percentile(xs, 50)),
  p95: round(percentile(xs, 95)),
  p99: round(percentile(xs, 99)),
  max: round(Math.max(...xs)),
  over16_7: xs.filter((d) => d > 16.7).length,
});
const table = document.querySelector(".metrics-scroll");
check("table", table !== null);
// The scroll event's start, taken before the table's own listeners run (capture on the document).
let scrolledAt = 0;
document.addEventListener(
  "scroll",
  () => {
    if (scrolledAt === 0) {
      performance.mark("metrics scroll");
      scrolledAt = performance.now();
    }
  },
  { capture: true },
);
// Whether the rows in the DOM cover the view (header row is aria-rowindex 1, record i is i + 2).
const rowHeight = 52;
const covered = () => {
  const rows = [...table.querySelectorAll(".metrics-body [aria-rowindex]")].map((r) => Number(r.getAttribute("aria-rowindex")) - 2);
  if (rows.length === 0) return false;
  const first = Math.floor(table.scrollTop / rowHeight);
  const last = Math.floor((table.scrollTop + table.clientHeight - 60) / rowHeight);
  return Math.min(...rows) <= first && Math.max(...rows) >= last;
};
const run = async (step) => {
  table.scrollTop = 0;
  await frame();
  await frame();
  const deltas = [];
  const work = [];
  let stale = 0;
  let last = performance.now();
  while (table.scrollTop + table.clientHeight < table.scrollHeight - 2 && deltas.length < 3000) {
    scrolledAt = 0;
    table.scrollTop += step;
    const [now, drawn, shown] = await new Promise((done) =>
      requestAnimationFrame(() => {
        const at = performance.now();
        // Read before the paint that follows the frame's callbacks: what that paint shows.
        const rowsShown = covered();
        void nextTask().then(() => {
          performance.mark("metrics drawn");
          done([at, performance.now(), rowsShown]);
        });
      }),
    );
    deltas.push(now - last);
    last = now;
    if (scrolledAt > 0) work.push(performance.measure("metrics scroll to drawn", "metrics scroll", "metrics drawn").duration);
    if (!shown) stale++;
  }
  return { interval: stats(deltas), work: stats(work), stale };
};
const idle = [];
let last = performance.now();
for (let i = 0; i < 200; i++) {
  await frame();
  const now = performance.now();
  idle.push(now - last);
  last = now;
}
return { failures, idle: stats(idle), notches: await run(120), jumps: await run(2400) };
JS
} > "$tmp/script.js"
CELQOR_TEST_PICK=$tmp/max.bin CELQOR_TEST_SCRIPT=$tmp/script.js timeout 900 \
  xvfb-run -a -s "-screen 0 1920x1080x24" "$celqor" > "$tmp/out.json" 2> "$tmp/err.txt" ||
  { echo "bench failed: $(tail -n 20 "$tmp/err.txt")" >&2; exit 1; }
tail -n 1 "$tmp/out.json"
