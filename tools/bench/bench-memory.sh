#!/usr/bin/env bash
# Benchmark (not a test): resident memory (PSS) of every process of the app (the program and the
# web engine's helpers) with the window empty and with a 65,535-record version 5 snapshot loaded
# and shown in the metrics view, the web process's by mapping kind (tools/bench/pss_breakdown.py),
# their anonymous memory (steadier than PSS on a shared machine: see pss_breakdown.py) and what the
# page keeps after the load (tools/bench/page_census.js). Each phase is measured once the page has
# been idle for some seconds. Medians of RUNS runs (default 3).
#   tools/bench/bench-memory.sh [CELQOR_BINARY]
set -euo pipefail
cd "$(dirname "$0")/../.."
celqor=$(realpath "${1:-build/release/src/shell/celqor}")
runs=${RUNS:-3}
source src/shell/window_tests/private_home.sh
tmp=$(mktemp -d)
trap 'jobs -p | xargs -r kill 2> /dev/null || true; remove_scratch "$tmp"' EXIT
tools/bench/make_big_dump.py "$tmp/max.bin" "${RECORDS:-65535}"
# The window test makes its own scratch directory; its setup tells this script the private home in
# it, so the measurement finds this run's processes and no one else's.
cat > "$tmp/mem.setup.sh" << SH
export CELQOR_TEST_PICK=$tmp/max.bin
printf '%s\n' "\$HOME" > "$tmp/home.tmp" && mv "$tmp/home.tmp" "$tmp/home"
SH
cat tools/bench/page_census.js - > "$tmp/mem.js" << 'JS'
// Each phase: the page idle long enough for the engine's own timer to run a full garbage collection
// (the UI process's API has no way to ask for one), then the marker; the measurement takes well
// under the wait after it.
const settle = async (name) => {
  await sleep(6000);
  await signal(`${name}.txt`);
  await sleep(3000);
};
await settle("empty");
await click("Browse Snapshot…");
check("loaded", await waitForStatus(/ records\)$/, 30000), statusText());
await settle("loaded");
const link = document.createElement("a");
link.href = URL.createObjectURL(new Blob([JSON.stringify(census())], { type: "application/json" }));
link.download = "census.json";
document.body.append(link);
link.click();
link.remove();
await sleep(1000);
return { failures };
JS

measure() { # measure OUT: one JSON line per phase into OUT, the page's census into OUT.census
  local home="" phase
  for _ in $(seq 600); do [[ -f $tmp/home ]] && home=$(< "$tmp/home") && break; sleep 0.1; done
  [[ -n $home ]] || return 0
  for phase in empty loaded; do
    for _ in $(seq 900); do [[ -f $home/Downloads/$phase.txt ]] && break; sleep 0.1; done
    tools/bench/pss_breakdown.py "$home" "$phase" >> "$1"
  done
  for _ in $(seq 100); do
    [[ -f $home/Downloads/census.json ]] && sleep 0.3 && cp "$home/Downloads/census.json" "$1.census" &&
      break
    sleep 0.1
  done
}

for run in $(seq "$runs"); do
  rm -f "$tmp/home"
  measure "$tmp/run$run.jsonl" &
  src/shell/window_tests/run_window_test.sh "$celqor" "$tmp/mem.js" "$tmp/mem.setup.sh" > /dev/null
  wait
done
python3 - "$tmp" "$runs" << 'PY'
import json, statistics, sys
tmp, runs = sys.argv[1], int(sys.argv[2])
rows = [json.loads(l) for r in range(1, runs + 1) for l in open(f"{tmp}/run{r}.jsonl")]
def median(phase, part, key):
    values = [row.get(part, {}).get(key, 0) for row in rows if row["phase"] == phase]
    return statistics.median(values) / 1024 if values else 0.0
procs = sorted({k for row in rows for k in row["processes"]})
kinds = sorted({k for row in rows for k in row["web"]})
ui_kinds = sorted({k for row in rows for k in row.get("ui", {})})
print(f"PSS, MiB, median of {runs} runs          empty   loaded    delta")
for part, keys, prefix in (("processes", procs, ""), ("web", kinds, "  web: "), ("ui", ui_kinds, "  celqor: ")):
    for key in keys:
        e, l = median("empty", part, key), median("loaded", part, key)
        print(f"  {prefix + key:<36} {e:7.1f}  {l:7.1f}  {l - e:+7.1f}")
for phase in ("empty", "loaded"):
    totals = [sum(row["processes"].values()) / 1024 for row in rows if row["phase"] == phase]
    print(f"PSS of all app processes, {phase}: median {statistics.median(totals):.1f} MiB "
          f"(runs: {', '.join(f'{t:.0f}' for t in totals)}; target <= 300 MiB loaded)")
# Anonymous memory does not depend on what else runs on the machine: compare builds by it.
for phase in ("empty", "loaded"):
    totals = [sum(row.get("anon", {}).values()) / 1024 for row in rows if row["phase"] == phase]
    print(f"anonymous memory of all app processes, {phase}: median {statistics.median(totals):.1f} MiB "
          f"(runs: {', '.join(f'{t:.0f}' for t in totals)})")
try:
    print("page census after the load (last run):", json.dumps(json.load(open(f"{tmp}/run{runs}.jsonl.census")), indent=1))
except (OSError, ValueError) as e:
    print("no page census:", e)
PY
