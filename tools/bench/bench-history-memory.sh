#!/usr/bin/env bash
# Benchmark (not a test): the memory of live capture with automatic retention in the real window.
# A stand-in target serves the largest packet (65,535 version 5 records with the extended block)
# and changes every record after each reply (fake-target --changing), so every poll brings a new
# snapshot whose records all differ from the last. Each run starts a fresh window, connects over
# TCP, turns automatic retention on (History) and shows the metrics view, then:
#   one     live capture until its first poll is shown (one kept run), stopped, the page idle;
#   twenty  live capture again until 20 runs are kept, stopped, the page idle;
#   peak    the largest figure while 30 more polls run (the oldest runs roll off), sampled every
#           0.2 s from the first of those polls to the last;
#   idle    after those polls, stopped, the page idle.
# Each phase: the PSS of all the app's processes, and their anonymous memory (steadier on a shared
# machine, see pss_breakdown.py); "idle" is measured once the page has been idle long enough for the
# engine's own timer to run a full garbage collection.
#   tools/bench/bench-history-memory.sh [--vs OTHER_BUILD] [build-dir] [runs]
#     build-dir   default build/release; its fake-target serves both builds
#     runs        runs per build (default 3); the medians are printed
#     --vs BUILD  also run BUILD's program, alternating with the first run by run (an A/B
#                 comparison on a machine whose load drifts)
# The machine's load average is printed before and after.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
source "$here/src/shell/window_tests/private_home.sh"
enter_scratch
source "$here/tools/bench/window_bench.sh"
bench_builds 3 "$@"

# The page script: connects to the target at ENDPOINT, then the phases. Each phase ends with a file
# in the downloads that tells the measuring process below where the page is.
page_script() { # ENDPOINT
  connect_script "$1"
  cat << 'JS'
await click("History");
const retain = await waitFor(() =>
  [...document.querySelectorAll("label")].find((l) => l.textContent.includes("Automatically retain"))?.querySelector("input"),
);
retain?.click();
check("auto-retain on", await waitFor(() => retain?.checked, 3000));
await click("Metrics");

// Parses answered: one per poll (every poll brings a new packet). A long request goes in pieces;
// its last piece's answer is the command's.
let parses = 0;
const fetchAnswer = window.fetch.bind(window);
window.fetch = async (url, init) => {
  const response = await fetchAnswer(url, init);
  if (String(url).endsWith("/parse_dump_columns")) {
    const piece = init?.headers?.["X-Celqor-Piece"];
    const [, index, count] = piece ? piece.split(" ").map(Number) : [0, 0, 1];
    if (index === count - 1) parses++;
  }
  return response;
};
const polls = [];
new MutationObserver(() => {
  if (/^Live hardware poll: /.test(statusText())) polls.push(statusText());
}).observe(document.querySelector(".status-text"), { childList: true, characterData: true, subtree: true });
/** Live capture until `n` more polls were shown; then stopped, and the page left idle. */
const liveFor = async (n) => {
  const from = parses;
  const shown = polls.length;
  await click("Live Capture");
  // A poll is shown once its status line is; two polls in the same second have the same line, so
  // the parse that follows a poll counts it too.
  check("polls", await waitFor(() => polls.length - shown >= n || parses - from > n, 300000), [n, parses - from]);
  await click("Stop Capture");
  await sleep(500);
};
const historyTitle = async () => {
  await click("History");
  const title = (await waitFor(() => document.querySelector('[aria-label="Snapshot history"] h2')))?.textContent;
  await click("Metrics");
  return title;
};
const settle = async (name) => {
  await sleep(6000);
  await signal(`${name}.txt`);
  await sleep(3000);
};
await liveFor(1);
check("one run", /\(1\/20\)/.test(await historyTitle()));
await settle("one");
await liveFor(19);
check("twenty runs", /\(20\/20\)/.test(await historyTitle()));
await settle("twenty");
await signal("rolloff-start.txt");
await liveFor(30);
await signal("rolloff-end.txt");
check("twenty runs after roll-off", /\(20\/20\)/.test(await historyTitle()));
check("polled", /^Live hardware poll: 3145812 bytes, 65535 records/.test(polls.at(-1) ?? ""), polls.at(-1));
await settle("idle");
return { failures, polls: polls.length, parses };
JS
}

# The measuring process of one run: finds the run's processes by its private home and writes one
# JSON line per phase: PSS and anonymous memory (KiB) of all of them.
cat > "$tmp/measure.py" << 'PY'
import json, os, sys, time
sys.path.insert(0, sys.argv[3])
import pss_breakdown
home_file, out = sys.argv[1], sys.argv[2]
for _ in range(1200):
    if os.path.exists(home_file):
        break
    time.sleep(0.1)
else:
    sys.exit(0)
home = open(home_file).read().strip()
downloads = os.path.join(home, "Downloads")

def totals():
    pss = anon = 0
    for _, _, figures in pss_breakdown.app_processes(home):
        pss += figures.get("Pss", 0)
        anon += figures.get("Pss_Anon", 0)
    return pss, anon

def wait(name, seconds=900):
    path = os.path.join(downloads, name)
    for _ in range(seconds * 10):
        if os.path.exists(path):
            return True
        time.sleep(0.1)
    return False

with open(out, "a") as f:
    for phase in ("one", "twenty"):
        if not wait(f"{phase}.txt"):
            sys.exit(0)
        pss, anon = totals()
        f.write(json.dumps({"phase": phase, "pss": pss, "anon": anon}) + "\n")
    if not wait("rolloff-start.txt"):
        sys.exit(0)
    peak_pss = peak_anon = samples = 0
    end = os.path.join(downloads, "rolloff-end.txt")
    while not os.path.exists(end):
        pss, anon = totals()
        peak_pss, peak_anon, samples = max(peak_pss, pss), max(peak_anon, anon), samples + 1
        time.sleep(0.2)
    f.write(json.dumps({"phase": "peak", "pss": peak_pss, "anon": peak_anon, "samples": samples}) + "\n")
    if wait("idle.txt"):
        pss, anon = totals()
        f.write(json.dumps({"phase": "idle", "pss": pss, "anon": anon}) + "\n")
PY

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for run in $(seq "$runs"); do
  for b in "${!builds[@]}"; do
    start_target "target$run.$b" --version 5 --records 65535 --extended --changing
    page_script "$endpoint" > "$tmp/page.js"
    rm -f "$tmp/homepath"
    python3 "$tmp/measure.py" "$tmp/homepath" "$tmp/build$b.jsonl" "$here/tools/bench" &
    measuring=$!
    # Not run_window_test.sh: the phases take longer than its time-out.
    (
      private_home "$tmp/window$run.$b"
      # The measuring process finds the run's processes by their private home.
      printf '%s\n' "$HOME" > "$tmp/homepath.tmp" && mv "$tmp/homepath.tmp" "$tmp/homepath"
      CELQOR_TEST_SCRIPT=$tmp/page.js timeout "${BENCH_TIMEOUT:-900}" xvfb-run -a -s "-screen 0 1920x1080x24" \
        "${builds[$b]}/src/shell/celqor" > "$tmp/out.json" 2> "$tmp/err.txt"
    ) || { echo "bench failed: $(tail -n 20 "$tmp/err.txt") $(tail -c 2000 "$tmp/out.json")" >&2; exit 1; }
    wait "$measuring"
    exec {target_input}>&-
    result=$(tail -n 1 "$tmp/out.json")
    echo "run $run, ${builds[$b]}: $result $(grep -h . "$tmp/build$b.jsonl" | tail -n 4 | tr '\n' ' ')"
    remove_scratch "$tmp/window$run.$b"
  done
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 - "$tmp" "${builds[@]}" << 'PY'
import json, statistics, sys
tmp, builds = sys.argv[1], sys.argv[2:]
goals = {"one": "", "twenty": "target <= 600 MiB", "peak": "target <= 1024 MiB", "idle": ""}
labels = {"one": "1 kept run, idle", "twenty": "20 kept runs, idle",
          "peak": "peak during 30 more polls", "idle": "after them, idle"}
for b, build in enumerate(builds):
    rows = [json.loads(line) for line in open(f"{tmp}/build{b}.jsonl")]
    print(f"{build}: PSS (anonymous) of all app processes, MiB, median of the runs [each run]")
    for phase in labels:
        pss = [r["pss"] / 1024 for r in rows if r["phase"] == phase]
        anon = [r["anon"] / 1024 for r in rows if r["phase"] == phase]
        if not pss:
            continue
        each = ", ".join(f"{p:.0f}" for p in pss)
        print(f"  {labels[phase]:<28} {statistics.median(pss):7.0f} ({statistics.median(anon):5.0f}) "
              f"[{each}] {goals[phase]}")
PY
