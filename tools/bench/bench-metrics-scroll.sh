#!/usr/bin/env bash
# Benchmark (not a test): scrolling the metrics table with a 65,535-record snapshot in the real
# window (WebKitGTK under Xvfb, 1920x1080). The table is scrolled from top to bottom by wheel notches
# (120 px a frame) and by page jumps (2,400 px a frame); printed per run: frame-time p50, p95, p99
# and max, and the frames over 16.7 ms; `idle` is the frame time with nothing moving, the display's
# own pace under Xvfb. Target: p95 <= 16.7 ms.
#   tools/bench/bench-metrics-scroll.sh [CELQOR_BINARY]
set -euo pipefail
cd "$(dirname "$0")/../.."
celqor=${1:-build/release/src/shell/celqor}
source src/shell/window_tests/private_home.sh
enter_scratch
tools/bench/make_big_dump.py "$tmp/max.bin"
{
  cat src/shell/window_tests/page_helpers.js
  cat << 'JS'
await click("Browse Snapshot…");
check("loaded", await waitForStatus(/ records\)$/, 30000), statusText());
await sleep(3000);
const frame = () => new Promise((r) => requestAnimationFrame(r));
const pct = (xs, p) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.ceil((p / 100) * xs.length) - 1)];
const round = (x) => Math.round(x * 10) / 10;
const stats = (xs) => ({
  frames: xs.length,
  p50: round(pct(xs, 50)),
  p95: round(pct(xs, 95)),
  p99: round(pct(xs, 99)),
  max: round(Math.max(...xs)),
  over16_7: xs.filter((d) => d > 16.7).length,
});
const table = document.querySelector(".metrics-scroll");
check("table", table !== null);
const run = async (step) => {
  table.scrollTop = 0;
  await frame();
  await frame();
  const deltas = [];
  let last = performance.now();
  while (table.scrollTop + table.clientHeight < table.scrollHeight - 2 && deltas.length < 3000) {
    table.scrollTop += step;
    await frame();
    const now = performance.now();
    deltas.push(now - last);
    last = now;
  }
  return stats(deltas);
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
CELQOR_TEST_PICK=$tmp/max.bin CELQOR_TEST_SCRIPT=$tmp/script.js timeout 300 \
  xvfb-run -a -s "-screen 0 1920x1080x24" "$celqor" > "$tmp/out.json" 2> "$tmp/err.txt" ||
  { echo "bench failed: $(tail -n 20 "$tmp/err.txt")" >&2; exit 1; }
tail -n 1 "$tmp/out.json"
