#!/usr/bin/env bash
# Benchmark (not a test): the least a frame costs in the real window (WebKitGTK under Xvfb,
# 1920x1080) when an area of the page changes, whatever the page does. An empty box laid over the
# area changes colour every frame and nothing else moves; printed per area, the interval between
# animation frames (p50, p95, max). Areas: a 100x100 box (the display's own pace), the metrics
# table's scroll box and the timeline's canvas as the demo session lays them out, and the whole
# window. Then, for each area's pixels (4 bytes each), what this machine takes to fill that many
# bytes of freshly mapped shared memory against memory already touched
# (tools/bench/fresh_memory.py): without a GPU the engine paints every frame into a new shared
# buffer, so the first is paid per frame before anything is drawn.
#   tools/bench/bench-paint-floor.sh [CELQOR_BINARY]
set -euo pipefail
cd "$(dirname "$0")/../.."
celqor=${1:-build/release/src/shell/celqor}
source src/shell/window_tests/private_home.sh
enter_scratch
{
  cat src/shell/window_tests/page_helpers.js tools/bench/page_measures.js
  cat << 'JS'
await click("Load Demo Data");
await waitFor(() => document.querySelector(".hint-line"), 10000);
const openTab = async (name) => {
  [...document.querySelectorAll(".celqor-tabs button")].find((b) => b.textContent.startsWith(name))?.click();
  await sleep(1000);
};
const rectOf = async (tab, selector) => {
  await openTab(tab);
  const element = document.querySelector(selector);
  check(selector, element !== null);
  const r = element.getBoundingClientRect();
  return { left: r.left, top: r.top, width: r.width, height: r.height };
};
const areas = {
  box: { left: 0, top: 0, width: 100, height: 100 },
  metricsTable: await rectOf("Metrics", ".metrics-scroll"),
  timelineCanvas: await rectOf("Timeline", ".tl-canvas"),
  window: { left: 0, top: 0, width: innerWidth, height: innerHeight },
};
const box = document.createElement("div");
document.body.appendChild(box);
const results = {};
for (const [name, a] of Object.entries(areas)) {
  box.style.cssText = `position:fixed;z-index:2147483647;pointer-events:none;left:${a.left}px;top:${a.top}px;width:${a.width}px;height:${a.height}px`;
  for (let i = 0; i < 10; i++) await frame();
  const intervals = [];
  let last = performance.now();
  for (let i = 0; i < 150; i++) {
    box.style.background = i % 2 ? "#fafafa" : "#f0f0f0";
    await frame();
    const now = performance.now();
    intervals.push(now - last);
    last = now;
  }
  const pixels = Math.round(a.width * devicePixelRatio) * Math.round(a.height * devicePixelRatio);
  results[name] = { size: `${Math.round(a.width)}x${Math.round(a.height)}`, bytes: pixels * 4, p50: round(percentile(intervals, 50)), p95: round(percentile(intervals, 95)), max: round(Math.max(...intervals)) };
}
box.remove();
return { failures, areas: results };
JS
} > "$tmp/script.js"
CELQOR_TEST_SCRIPT=$tmp/script.js timeout 300 \
  xvfb-run -a -s "-screen 0 1920x1080x24" "$celqor" > "$tmp/out.json" 2> "$tmp/err.txt" ||
  { echo "bench failed: $(tail -n 20 "$tmp/err.txt")" >&2; exit 1; }
frames=$(tail -n 1 "$tmp/out.json")
printf 'frames %s\n' "$frames"
# shellcheck disable=SC2046
printf 'fill %s\n' "$(tools/bench/fresh_memory.py $(python3 -c 'import json,sys
print(" ".join(str(a["bytes"]) for a in json.loads(sys.argv[1])["areas"].values()))' "$frames"))"
