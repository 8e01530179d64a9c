#!/usr/bin/env bash
# Benchmark of capture in the real window (not a test). A stand-in target serves the largest packet
# the format allows (65,535 version 5 records with the extended block: 3,145,812 bytes) on a
# loopback TCP port. Measured, as medians of 5 runs:
#   direct  tcp_capture + parse_dump_bytes called through the bridge by the page script (and, as
#           directColumns, tcp_capture + parse_dump_columns answered as bytes, the page's own form);
#   page    the Capture button pressed until the snapshot's status line and its metrics table are
#           on screen (the next animation frame after both);
# and, over 8 s of live capture of the same packet, the longest time between two animation frames.
# Then live capture started in an empty window, so that its first poll is the first snapshot the
# page ever shows (the first render of every view): per run of a fresh window (EMPTY_RUNS, default
# 5), the longest time between two animation frames over 3 s.
#   tools/bench/bench-capture.sh [build-dir]     (default build/release)
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build/release}
celqor=$build/src/shell/celqor
fake=$build/src/testing/fake_target/fake-target
[[ -x $celqor && -x $fake ]] || { echo "no shell or fake-target binary under $build" >&2; exit 1; }
source "$here/src/shell/window_tests/private_home.sh"
enter_scratch

source "$here/tools/bench/window_bench.sh"

# The stand-in target serves the largest packet.
start_target target --version 5 --records 65535 --extended

{
  connect_script "$endpoint"
  cat << 'JS'
const bridge = window.__CELQOR__;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// Frame gaps while a capture request is in flight, and while its answer is parsed.
const gapsDuring = async (work) => {
  let running = true;
  let longest = 0;
  const watch = (async () => {
    let last = performance.now();
    while (running) {
      await frame();
      const now = performance.now();
      longest = Math.max(longest, now - last);
      last = now;
    }
  })();
  const value = await work();
  running = false;
  await watch;
  return { value, longest };
};
const inFlight = await gapsDuring(() => bridge.invoke("tcp_capture", { timeoutMs: 2000, progress: bridge.channel(() => {}) }));
const parsing = await gapsDuring(() => bridge.invoke("parse_dump_bytes", { bytes: inFlight.value, salvage: false }));

const direct = [];
const directColumns = [];
const page = [];
for (let run = 0; run < 5; run++) {
  let t0 = performance.now();
  const bytes = await bridge.invoke("tcp_capture", { timeoutMs: 2000, progress: bridge.channel(() => {}) });
  const dump = await bridge.invoke("parse_dump_bytes", { bytes, salvage: false });
  direct.push(performance.now() - t0);
  check("direct records", dump.records.length === 65535, dump.records.length);
  // The page's own form of the two commands (where the build has it): bytes in and out, no text.
  t0 = performance.now();
  try {
    const packet = await bridge.invoke("tcp_capture", { timeoutMs: 2000, progress: bridge.channel(() => {}) }, { bytes: true });
    await bridge.invoke("parse_dump_columns", { bytes: packet, salvage: false }, { bytes: true });
    directColumns.push(performance.now() - t0);
  } catch {
    // A build without columnar answers.
  }

  await sleep(200);
  // Every change of the status line is seen (a mutation observer runs right after each commit);
  // the snapshot counts as shown on the animation frame after its status arrived.
  const statusElement = document.querySelector(".status-text");
  let done = null;
  const shown = new Promise((resolve) => (done = resolve));
  const observer = new MutationObserver(() => {
    if (/^(Captured|Hardware capture failed)/.test(statusText())) done();
  });
  observer.observe(statusElement, { childList: true, characterData: true, subtree: true });
  t0 = performance.now();
  button("Capture").click();
  await Promise.race([shown, sleep(20000)]);
  observer.disconnect();
  // The metrics table takes a new snapshot in a render after the status line's: the snapshot is
  // shown once the table is no longer busy with it.
  while (document.querySelector('.metrics-panel[aria-busy="true"]')) await frame();
  await frame();
  page.push(performance.now() - t0);
  check("page capture", /^Captured 3145812 bytes from hardware: PROF-BIN v5, 65535 records\. CRC-32 VALID\.$/.test(statusText()), statusText());
  await sleep(200);
}

// Live capture: the longest gap between animation frames while polls run.
// Each gap over 100 ms is listed with when it began (from the start of live capture) and the
// bridge requests in flight during it.
const requests = [];
const fetchAnswer = window.fetch.bind(window);
window.fetch = async (url, init) => {
  const entry = { url: String(url).replace(/^app:\/\/localhost\//, ""), start: performance.now(), end: Infinity };
  requests.push(entry);
  try {
    return await fetchAnswer(url, init);
  } finally {
    entry.end = performance.now();
  }
};
await click("Live Capture");
const gaps = [];
const longGaps = [];
let last = performance.now();
const liveFrom = last;
const end = last + 8000;
while (performance.now() < end) {
  await frame();
  const now = performance.now();
  gaps.push(now - last);
  if (now - last > 100) {
    const during = requests.filter((r) => r.start < now && r.end > last).map((r) => r.url);
    longGaps.push([Math.round(last - liveFrom), Math.round(now - last), [...new Set(during)]]);
  }
  last = now;
}
window.fetch = fetchAnswer;
const polls = statusText();
await click("Stop Capture");
check("live polled", /^Live hardware poll: 3145812 bytes, 65535 records/.test(polls), polls);

return {
  failures,
  directMs: direct.map(round),
  pageMs: page.map(round),
  directMedianMs: round(median(direct)),
  directColumnsMedianMs: directColumns.length ? round(median(directColumns)) : null,
  pageMedianMs: round(median(page)),
  ratio: round(median(page) / median(direct) * 100) / 100,
  ratioToColumns: directColumns.length ? round(median(page) / median(directColumns) * 100) / 100 : null,
  liveFrames: gaps.length,
  liveLongestFrameMs: round(Math.max(...gaps)),
  liveFramesOver100Ms: gaps.filter((g) => g > 100).length,
  liveLongGaps: longGaps,
  captureInFlightLongestFrameMs: round(inFlight.longest),
  parseInFlightLongestFrameMs: round(parsing.longest),
};
JS
} > "$tmp/bench.js"

CELQOR_TEST_SCRIPT=$tmp/bench.js timeout 300 xvfb-run -a -s "-screen 0 1920x1080x24" "$celqor" \
  > "$tmp/out.json" 2> "$tmp/err.txt" || { echo "bench failed: $(tail -n 20 "$tmp/err.txt")" >&2; exit 1; }
tail -n 1 "$tmp/out.json"

: > "$tmp/empty.jsonl"
for run in $(seq "${EMPTY_RUNS:-5}"); do
  start_target "empty$run" --version 5 --records 65535 --extended
  {
    connect_script "$endpoint"
    cat << 'JS'
await sleep(500);
await click("Live Capture");
const gaps = [];
let last = performance.now();
const liveFrom = last;
while (performance.now() < liveFrom + 3000) {
  await new Promise((r) => requestAnimationFrame(r));
  const now = performance.now();
  if (now - last > 50) gaps.push([Math.round(last - liveFrom), Math.round(now - last)]);
  last = now;
}
const polls = statusText();
check("live polled", /^Live hardware poll: 3145812 bytes, 65535 records/.test(polls), polls);
check("rows shown", document.querySelector(".metrics-body [aria-rowindex]") !== null);
await click("Stop Capture");
return { failures, longestMs: Math.max(0, ...gaps.map((g) => g[1])), gapsOver50Ms: gaps };
JS
  } > "$tmp/empty.js"
  CELQOR_TEST_SCRIPT=$tmp/empty.js timeout 120 xvfb-run -a -s "-screen 0 1920x1080x24" "$celqor" \
    > "$tmp/out.json" 2> "$tmp/err.txt" || { echo "bench failed: $(tail -n 20 "$tmp/err.txt")" >&2; exit 1; }
  tail -n 1 "$tmp/out.json" >> "$tmp/empty.jsonl"
done
python3 - "$tmp/empty.jsonl" << 'PY'
import json, sys
runs = [json.loads(line) for line in open(sys.argv[1])]
bad = [r["failures"] for r in runs if r["failures"]]
if bad:
    sys.exit(f"failures: {bad}")
longest = [r["longestMs"] for r in runs]
print(json.dumps({"emptyWindowLiveLongestFrameMs": longest,
                  "emptyWindowLiveRunsOver100Ms": sum(1 for x in longest if x > 100),
                  "emptyWindowLiveGapsOver50Ms": [r["gapsOver50Ms"] for r in runs]}))
PY
