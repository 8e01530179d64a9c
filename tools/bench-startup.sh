#!/usr/bin/env bash
# Benchmark of the desktop window's start (not a test): start to first paint and where the time
# goes, as the median of RUNS starts (default 5) after one start that is not counted. Every start
# runs the launcher as a user does, under one X server and one private home kept for all of them
# (a user's desktop session and home), with the test hook; the shell's own marks (test_startup_marks)
# and the page's clock give each phase.
#
# First paint is the second animation frame after the page's root element first has content: the
# engine runs a frame's animation callbacks before painting it, so the second one runs once the
# first render has been painted. (WebKitGTK gives no paint timing entries.)
#
#   tools/bench-startup.sh [--runs N] [--pin CPUS] [--ld-stats] [build-dir]   (default build/release)
#     --pin CPUS   run every start on those processors (taskset -c), e.g. 0,1 for a 2-core machine
#     --ld-stats   one more start under LD_DEBUG=statistics: the dynamic loader's work per program
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
runs=5
pin=""
ld_stats=0
build=$here/build/release
while (($#)); do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --pin) pin=$2; shift 2 ;;
    --ld-stats) ld_stats=1; shift ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) build=$1; shift ;;
  esac
done
celqor=$build/src/shell/celqor
[[ -x $celqor ]] || { echo "no shell binary at $celqor" >&2; exit 1; }
source "$here/src/shell/window_tests/private_home.sh"
tmp=$(mktemp -d)
trap 'remove_scratch "$tmp"' EXIT
private_home "$tmp"

cat > "$tmp/probe.js" <<'JS'
const startup = window.__celqorStartup;
for (let i = 0; i < 2000 && startup.firstPaint === undefined; ++i) {
  await new Promise((r) => setTimeout(r, 5));
}
const nav = performance.getEntriesByType("navigation")[0];
return {
  timeOrigin: performance.timeOrigin,
  page: { ...startup, domContentLoaded: nav ? nav.domContentLoadedEventStart : null },
  shell: await window.__CELQOR__.invoke("test_startup_marks", {}),
};
JS

# One start: the launch instant (epoch ns) on the first line, the probe's answer on the second.
cat > "$tmp/start.sh" <<'SH'
#!/bin/sh
# start.sh OUT CELQOR [taskset -c CPUS]
out=$1; celqor=$2; shift 2
"$@" sh -c 'date +%s%N > "$0.launch"; exec "$1"' "$out" "$celqor" > "$out.stdout" 2> "$out.stderr"
status=$?
{ cat "$out.launch"; tail -n 1 "$out.stdout"; } > "$out"
exit $status
SH
cat > "$tmp/starts.sh" <<'SH'
#!/bin/sh
# starts.sh TMP CELQOR RUNS LD_STATS [taskset -c CPUS]: the warm-up start, RUNS starts, then the
# loader statistics start when asked for.
tmp=$1; celqor=$2; runs=$3; ld_stats=$4; shift 4
sh "$tmp/start.sh" "$tmp/warmup" "$celqor" "$@" || exit 1
i=1
while [ "$i" -le "$runs" ]; do
  sh "$tmp/start.sh" "$tmp/run$i" "$celqor" "$@" || exit 1
  i=$((i + 1))
done
if [ "$ld_stats" = 1 ]; then
  LD_DEBUG=statistics,files LD_DEBUG_OUTPUT="$tmp/ld" sh "$tmp/start.sh" "$tmp/ldrun" "$celqor" "$@"
fi
SH

pin_cmd=()
[[ -n $pin ]] && pin_cmd=(taskset -c "$pin")
echo "machine: $(nproc --all) cores, ${pin:+pinned to $pin, }load average $(cut -d' ' -f1-3 /proc/loadavg)"
CELQOR_TEST_SCRIPT=$tmp/probe.js xvfb-run -a -s "-screen 0 1920x1080x24" \
  sh "$tmp/starts.sh" "$tmp" "$celqor" "$runs" "$ld_stats" "${pin_cmd[@]}" || {
  echo "a start failed:" >&2
  cat "$tmp"/*.stderr >&2
  exit 1
}

node - "$tmp" "$runs" <<'NODE'
const fs = require("fs");
const [tmp, runs] = [process.argv[2], Number(process.argv[3])];
// Each phase runs from one instant to the next on the way to the first paint; instants are epoch
// milliseconds (the shell's marks, the page's clock plus its time origin, the web process's start
// from the kernel's clock tick).
const phases = [
  ["exec -> window program's main (loading, dynamic linking)", "launch", "main"],
  ["app context built (assets decompressed and checked)", "main", "contextBuilt"],
  ["display open (gtk_init)", "contextBuilt", "displayOpen"],
  ["web view created (web context, network process)", "displayOpen", "viewCreated"],
  ["page asked for (load_uri; web process started)", "viewCreated", "pageRequested"],
  ["window shown", "pageRequested", "windowShown"],
  ["web process exec (+-10 ms) -> navigation start", "webProcess", "navigationStart"],
  ["navigation start -> document served", "navigationStart", "documentServed"],
  ["document served -> script requested", "documentServed", "scriptRequested"],
  ["script served (decompressed)", "scriptRequested", "scriptServed"],
  ["script parsed and evaluated (DOMContentLoaded)", "scriptServed", "domContentLoaded"],
  ["first render (React commit)", "domContentLoaded", "firstRender"],
  ["first frame (style, layout)", "firstRender", "firstFrame"],
  ["first paint (painted and shown)", "firstFrame", "firstPaint"],
];
const instants = [];
for (let i = 1; i <= runs; ++i) {
  const [launchNs, json] = fs.readFileSync(`${tmp}/run${i}`, "utf8").trim().split("\n");
  const r = JSON.parse(json);
  const at = { launch: Number(launchNs) / 1e6, navigationStart: r.timeOrigin };
  for (const [k, v] of Object.entries(r.shell)) if (typeof v === "number") at[k] = v;
  for (const [k, v] of Object.entries(r.page)) if (typeof v === "number") at[k] = r.timeOrigin + v;
  const web = r.shell.processes.find((p) => p.name.startsWith("WebKitWebProces"));
  const net = r.shell.processes.find((p) => p.name.startsWith("WebKitNetworkPr"));
  if (web) at.webProcess = web.started;
  if (net) at.networkProcess = net.started;
  instants.push(at);
}
const median = (xs) => {
  const s = xs.filter((x) => Number.isFinite(x)).sort((a, b) => a - b);
  return s.length ? s[Math.floor(s.length / 2)] : NaN;
};
const f = (v) => (Number.isFinite(v) ? v.toFixed(0) : "-").padStart(6);
console.log(`${"phase (ms)".padEnd(58)} ${"median".padStart(6)}   each start`);
for (const [label, from, to] of phases) {
  const each = instants.map((at) => at[to] - at[from]);
  console.log(`${label.padEnd(58)} ${f(median(each))}   ${each.map(f).join("")}`);
}
const since = (key) => instants.map((at) => at[key] - at.launch);
for (const [label, key] of [
  ["network process started, from launch (+-10 ms)", "networkProcess"],
  ["web process started, from launch (+-10 ms)", "webProcess"],
  ["navigation start, from launch", "navigationStart"],
]) {
  console.log(`${label.padEnd(58)} ${f(median(since(key)))}   ${since(key).map(f).join("")}`);
}
const total = since("firstPaint");
console.log(
  `start -> first paint: median ${median(total).toFixed(0)} ms of ${runs} starts ` +
    `(min ${Math.min(...total).toFixed(0)}, max ${Math.max(...total).toFixed(0)}; target <= 1000)`,
);
NODE
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

if ((ld_stats)); then
  echo "dynamic loader (LD_DEBUG=statistics, one start): program, relocations, loader time"
  for f in "$tmp"/ld.*; do
    # The launcher executes the window program in the same process, under its own argv[0]: the
    # last program a file names is the window program when it names more than one.
    awk '
      /initialize program:/ { n++; program = $NF; sub(/.*\//, "", program) }
      /total startup time in dynamic loader:/ { sub(/.*loader: */, ""); loader = $0 }
      /time needed for relocation:/ { sub(/.*relocation: */, ""); relocating = $0 }
      /number of relocations:/ && !/final|cache/ { relocations = $NF }
      /final number of relocations:/ { final = $NF }
      END {
        if (n > 1 && program == "celqor") program = "celqor-window"
        if (final != "") relocations = final
        if (program == "celqor-window" || program ~ /^WebKit/)
          printf "  %s: %s relocations; %s, of which relocation %s\n", program, relocations, loader, relocating
      }' "$f"
  done
fi
