#!/usr/bin/env bash
# Benchmark (not a test): an ELF opened onto the largest snapshot, in the real window. The image is
# the large-image benchmarks' C++ one (tools/bench/dwarf/make_large_image.sh --cxx: 24,008
# functions, 13.4 MB, names that need demangling); the snapshot holds 65,535 records of its
# functions, each called from a distinct site inside another one, and carries its CRC-32
# (make_big_dump.py --image), so every name and caller line changes and the build check matches.
# A stand-in target serves the snapshot; each run starts a fresh window, captures it, shows the
# metrics table and picks the image from Open > "ELF / Map / Symbols" (the file dialog answered at
# once by CELQOR_TEST_PICK). Measured from the click on that item:
#   names   until the table's first row shows the image's name (the frame after it is on screen);
#   done    until the import's status line;
#   gap     the longest time between two animation frames meanwhile (until two frames after both),
#           and the gaps over 50 ms with their start;
#   phases  from the bridge requests: before   click to the ELF's upload (dialog, file read, the
#                                              page's own ELF reader);
#                                     upload   the ELF's pieces to the back end;
#                                     load     dwarf_load_elf(_columns) in the back end, to its answer;
#                                     answer   reading the answer;
#                                     between  to the first caller-site request (symbol map,
#                                              checksums, names applied);
#                                     callers  the caller-site requests (count);
#                                     after    the last one's answer to names shown (caller lines
#                                              attached, the table re-indexed and drawn);
#           and the page's own measures ("symbols: ...": read, checksums, functions, map, callers,
#           records) where the build makes them, with render: from the records made to names shown.
#   tools/bench/bench-elf-import.sh [--vs OTHER_BUILD] [build-dir] [runs]
#     build-dir   default build/release; its fake-target serves both builds
#     runs        runs per build (default 5); the medians are printed
#     --vs BUILD  also run BUILD's program, alternating with the first run by run (A/B)
# The machine's load average is printed before and after.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
source "$here/src/shell/window_tests/private_home.sh"
enter_scratch
source "$here/tools/bench/window_bench.sh"
bench_builds 5 "$@"

mkdir -p "$build/src/dwarf/bench"
image=$("$here/tools/bench/dwarf/make_large_image.sh" --cxx "$build/src/dwarf/bench" 4)
cp "$image" "$tmp/firmware.elf"
"$here/tools/bench/make_big_dump.py" "$tmp/snapshot.bin" 65535 --image "$tmp/firmware.elf"
functions=$(readelf -sW "$tmp/firmware.elf" | awk '$4 == "FUNC" && $7 != "UND"' | wc -l)
echo "image: $(stat -c %s "$tmp/firmware.elf") bytes, $functions function symbols"

start_target target --packet "$tmp/snapshot.bin"

{
  connect_script "$endpoint"
  cat << 'JS'
await click("Capture");
check("captured", await waitForStatus(/^Captured 3145812 bytes from hardware: PROF-BIN v5, 65535 records/, 30000), statusText());
/** The first row's function name, from its button ("Inspect {name}, caller {caller}"). */
const firstName = () =>
  document.querySelector(".metrics-body [aria-rowindex] button")?.getAttribute("aria-label")?.replace(/^Inspect (.*), caller .*$/, "$1") ?? null;
check("table shown", await waitFor(() => firstName()?.startsWith("0x") && !document.querySelector('.metrics-panel[aria-busy="true"]'), 30000), firstName());
// The idle page: its sort orders prepared, the engine's collector done with the capture.
await sleep(3000);

// The bridge requests: when each was sent, when its answer's headers came and when its body was
// read (the time the page takes to read an answer counts from its headers).
const requests = [];
const entryOf = new WeakMap();
const fetchAnswer = window.fetch.bind(window);
window.fetch = async (url, init) => {
  const entry = { cmd: String(url).replace(/^app:\/\/localhost\/(ipc|ipc-answer)\//, ""), start: performance.now(), headers: Infinity, end: Infinity };
  requests.push(entry);
  const response = await fetchAnswer(url, init);
  entry.headers = performance.now();
  entryOf.set(response, entry);
  return response;
};
for (const method of ["text", "arrayBuffer"]) {
  const original = Response.prototype[method];
  Response.prototype[method] = async function () {
    try {
      return await original.call(this);
    } finally {
      const entry = entryOf.get(this);
      if (entry) entry.end = performance.now();
    }
  };
}

await click("Open");
const item = await waitFor(() => button("ELF / Map / Symbols"));
let clickedAt = 0;
window.__celqorTestClick = () => {
  clickedAt = performance.now();
  item.click();
};
const gaps = [];
let longest = 0;
let namesAt = 0;
let doneAt = 0;
let watching = true;
const watch = (async () => {
  let last = performance.now();
  let after = 0;
  while (watching) {
    await frame();
    const now = performance.now();
    if (clickedAt > 0) {
      const gap = now - Math.max(last, clickedAt);
      longest = Math.max(longest, gap);
      if (gap > 50) gaps.push([Math.round(Math.max(last, clickedAt) - clickedAt), Math.round(gap)]);
      const name = firstName();
      if (namesAt === 0 && name !== null && !name.startsWith("0x")) namesAt = now;
      if (doneAt === 0 && /^Loaded \d+ symbols from firmware\.elf/.test(statusText())) doneAt = now;
      if (namesAt > 0 && doneAt > 0 && ++after >= 2) watching = false;
    }
    last = now;
  }
})();
await window.__CELQOR__.invoke("test_user_click", {});
await Promise.race([watch, sleep(60000)]);
watching = false;
check("names shown", namesAt > 0, firstName());
check("loaded", /^Loaded \d+ symbols from firmware\.elf \(DWARF source lines active\) for the current run only\. Build checksum matches\.$/.test(statusText()), statusText());
check("build verified", [...document.querySelectorAll(".status-row *")].some((e) => e.textContent.trim() === "ELF Verified Match"));
// A caller line: the first row's edge in the inspector.
document.querySelector(".metrics-body [aria-rowindex] button")?.click();
const sites = await waitFor(() => document.querySelector('[aria-label="Call sites and parent edges"]'), 5000);
check("caller line", await waitFor(() => /part_\d+\.cpp:\d+/.test(sites?.textContent ?? ""), 5000), sites?.textContent?.slice(0, 200));

// The commands in either form, JSON or columns.
const load = requests.filter((r) => r.cmd.startsWith("dwarf_load_elf"));
const resolve = requests.filter((r) => r.cmd.startsWith("dwarf_resolve_return_addresses"));
const at = (t) => Math.round(t - clickedAt);
const loadEnd = load.at(-1)?.end ?? 0;
const phases = load.length === 0 ? {} : {
  before: at(load[0].start),
  upload: Math.round(load.at(-1).start - load[0].start),
  load: Math.round(load.at(-1).headers - load.at(-1).start),
  answer: Math.round(loadEnd - load.at(-1).headers),
  between: resolve.length ? Math.round(resolve[0].start - loadEnd) : null,
  callers: resolve.length ? Math.round(Math.max(...resolve.map((r) => r.end)) - resolve[0].start) : null,
  callerRequests: resolve.length,
  // Per caller-site request (medians): sent to headers, headers to its text read, and its text
  // read to the next request (the page reading the answer).
  callerEach: resolve.length
    ? [percentile(resolve.map((r) => r.headers - r.start), 50), percentile(resolve.map((r) => r.end - r.headers), 50),
       resolve.length > 1 ? percentile(resolve.slice(1).map((r, i) => r.start - resolve[i].end), 50) : 0].map(Math.round)
    : null,
  after: resolve.length ? Math.round(namesAt - Math.max(...resolve.map((r) => r.end))) : null,
};
const own = {};
for (const m of performance.getEntriesByType("measure")) {
  if (m.name.startsWith("symbols: ") && m.startTime >= clickedAt) own[m.name.slice(9)] = [at(m.startTime), Math.round(m.duration)];
}
// The table's re-index and render: from the records made to the names on screen.
if (own.records) own.render = [own.records[0] + own.records[1], Math.round(namesAt - clickedAt - own.records[0] - own.records[1])];
return { failures, namesMs: round(namesAt - clickedAt), doneMs: round(doneAt - clickedAt), longestGapMs: round(longest), gaps, phases, own, firstName: firstName() };
JS
} > "$tmp/bench.js"

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for run in $(seq "$runs"); do
  for b in "${!builds[@]}"; do
    CELQOR_TEST_SCRIPT=$tmp/bench.js CELQOR_TEST_PICK=$tmp/firmware.elf timeout 300 \
      xvfb-run -a -s "-screen 0 1920x1080x24" "${builds[$b]}/src/shell/celqor" > "$tmp/out.json" 2> "$tmp/err.txt" ||
      { echo "bench failed: $(tail -n 20 "$tmp/err.txt")" >&2; exit 1; }
    line=$(tail -n 1 "$tmp/out.json")
    echo "run $run, ${builds[$b]}: $line"
    echo "$line" >> "$tmp/build$b.jsonl"
  done
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 - "$tmp" "${builds[@]}" << 'PY'
import json, statistics, sys
tmp, builds = sys.argv[1], sys.argv[2:]
for b, build in enumerate(builds):
    runs = [json.loads(line) for line in open(f"{tmp}/build{b}.jsonl")]
    bad = [r["failures"] for r in runs if r["failures"]]
    if bad:
        print(f"{build}: failures: {bad}")
    m = lambda key: statistics.median(r[key] for r in runs)
    print(f"{build}, median of {len(runs)} runs:")
    print(f"  pick to names in the table: {m('namesMs'):.0f} ms (target <= 1000) [{', '.join(str(round(r['namesMs'])) for r in runs)}]")
    print(f"  pick to status line:        {m('doneMs'):.0f} ms")
    print(f"  longest frame gap:          {m('longestGapMs'):.0f} ms (target <= 100) [{', '.join(str(round(r['longestGapMs'])) for r in runs)}]")
    keys = [k for k in runs[0]["phases"] if k not in ("callerRequests", "callerEach")]
    phases = ", ".join(f"{k} {statistics.median(r['phases'][k] for r in runs if r['phases'].get(k) is not None):.0f}"
                       for k in keys if any(r["phases"].get(k) is not None for r in runs))
    print(f"  phases, ms: {phases} ({runs[0]['phases'].get('callerRequests')} caller-site requests)")
    each = [r["phases"].get("callerEach") for r in runs if r["phases"].get("callerEach")]
    if each:
        print("  per caller-site request, ms: to its answer {:.0f}, reading it {:.0f}, to the next request {:.0f}".format(
            *(statistics.median(e[k] for e in each) for k in range(3))))
    own = sorted({k for r in runs for k in r["own"]})
    if own:
        print("  the page's measures (start, duration), ms: " + ", ".join(
            f"{k} {statistics.median(r['own'][k][0] for r in runs if k in r['own']):.0f}"
            f"+{statistics.median(r['own'][k][1] for r in runs if k in r['own']):.0f}" for k in own))
PY
