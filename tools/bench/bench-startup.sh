#!/usr/bin/env bash
# Benchmark of the desktop window's start (not a test): start to first paint and where the time
# goes, as the median of RUNS starts (default 5) after one start that is not counted. Every start
# runs the launcher as a user does, under one X server, one session bus and one private home kept
# for all of them (a user's desktop session and home), with the test hook; the shell's start-up
# marks (test_startup_marks) and the page's clock give each phase.
#
# First paint is the second animation frame after the page's root element first has content: the
# engine runs a frame's animation callbacks before painting it, so the second one runs once the
# first render has been painted. (WebKitGTK gives no paint timing entries.)
#
#   tools/bench/bench-startup.sh [--runs N] [--pin CPUS] [--vs OTHER_BUILD] [--ld-stats] [build-dir]
#     build-dir      default build/release; build/release-o3 is what the Debian package installs
#     --pin CPUS     run every start on those processors (taskset -c), e.g. 0,1 for a slow machine
#     --vs BUILD     also start BUILD's program, alternating with the first one start by start, and
#                    print the ratio of the two medians (an A/B comparison on a machine whose load
#                    drifts)
#     --ld-stats     one more start under LD_DEBUG=statistics: the dynamic loader's work per program
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
runs=5
pin=""
ld_stats=0
builds=()
while (($#)); do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --pin) pin=$2; shift 2 ;;
    --vs) vs=$2; shift 2 ;;
    --ld-stats) ld_stats=1; shift ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) builds=("$1"); shift ;;
  esac
done
((${#builds[@]})) || builds=("$here/build/release")
[[ -n ${vs:-} ]] && builds+=("$vs")
for build in "${builds[@]}"; do
  [[ -x $build/src/shell/celqor ]] || { echo "no shell binary at $build/src/shell/celqor" >&2; exit 1; }
done
source "$here/src/shell/window_tests/private_home.sh"
enter_scratch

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

# start.sh OUT CELQOR [taskset -c CPUS]: one start; OUT gets the launch instant (epoch ns) on its
# first line and the probe's answer on the second.
cat > "$tmp/start.sh" <<'SH'
out=$1; celqor=$2; shift 2
"$@" sh -c 'date +%s%N > "$0.launch"; exec "$1"' "$out" "$celqor" > "$out.stdout" 2> "$out.stderr"
status=$?
{ cat "$out.launch"; tail -n 1 "$out.stdout"; } > "$out"
exit $status
SH
# starts.sh TMP RUNS LD_STATS NBUILDS CELQOR... [taskset -c CPUS]: a warm-up start of each program,
# RUNS rounds of one start of each, then the loader statistics start when asked for.
cat > "$tmp/starts.sh" <<'SH'
tmp=$1; runs=$2; ld_stats=$3; n=$4; shift 4
programs=""
b=0
while [ "$b" -lt "$n" ]; do programs="$programs $1"; shift; b=$((b + 1)); done
b=0
for celqor in $programs; do sh "$tmp/start.sh" "$tmp/warmup$b" "$celqor" "$@" || exit 1; b=$((b + 1)); done
i=1
while [ "$i" -le "$runs" ]; do
  b=0
  for celqor in $programs; do
    sh "$tmp/start.sh" "$tmp/run$b.$i" "$celqor" "$@" || exit 1
    b=$((b + 1))
  done
  i=$((i + 1))
done
if [ "$ld_stats" = 1 ]; then
  set -- $programs
  LD_DEBUG=statistics,files LD_DEBUG_OUTPUT="$tmp/ld" sh "$tmp/start.sh" "$tmp/ldrun" "$1"
fi
SH

pin_cmd=()
[[ -n $pin ]] && pin_cmd=(taskset -c "$pin")
programs=()
for build in "${builds[@]}"; do programs+=("$build/src/shell/celqor"); done
echo "machine: $(nproc --all) cores${pin:+, starts pinned to processors $pin}," \
  "load average $(cut -d' ' -f1-3 /proc/loadavg)"
# A desktop session has a session bus; without one every start would try to launch a bus of its own.
session=()
if [[ -z ${DBUS_SESSION_BUS_ADDRESS:-} ]] && command -v dbus-run-session >/dev/null; then
  session=(dbus-run-session --)
fi
CELQOR_TEST_SCRIPT=$tmp/probe.js "${session[@]}" xvfb-run -a -s "-screen 0 1920x1080x24" \
  sh "$tmp/starts.sh" "$tmp" "$runs" "$ld_stats" "${#programs[@]}" "${programs[@]}" \
  "${pin_cmd[@]}" 2> "$tmp/session.log" || {
  echo "a start failed:" >&2
  cat "$tmp"/*.stderr "$tmp/session.log" >&2
  exit 1
}

node - "$tmp" "$runs" "${builds[@]}" <<'NODE'
const fs = require("fs");
const [tmp, runs, ...builds] = [process.argv[2], Number(process.argv[3]), ...process.argv.slice(4)];
// Each phase runs from one instant to the next on the way to the first paint. Instants are epoch
// milliseconds: the shell's marks, the page's clock plus its time origin, and the web process's
// start from the kernel's clock tick.
const phases = [
  ["exec -> window program's main (loading, dynamic linking)", "launch", "main"],
  ["display open (gtk_init)", "main", "displayOpen"],
  ["web view created (web context, network process)", "displayOpen", "viewCreated"],
  ["page asked for (load_uri; starts the web process)", "viewCreated", "pageRequested"],
  ["window shown (assets awaited, window made)", "pageRequested", "windowShown"],
  ["web process start (+-10 ms) -> navigation start", "webProcess", "navigationStart"],
  ["navigation start -> document served", "navigationStart", "documentServed"],
  ["document served -> script requested", "documentServed", "scriptRequested"],
  ["script served", "scriptRequested", "scriptServed"],
  ["script parsed and evaluated (DOMContentLoaded)", "scriptServed", "domContentLoaded"],
  ["first render (React commit)", "domContentLoaded", "firstRender"],
  ["first frame (style, layout)", "firstRender", "firstFrame"],
  ["first paint (painted)", "firstFrame", "firstPaint"],
];
// The page's files are decompressed beside the steps up to the page's load (before them in older
// builds, which the first rows then include); this is when they were ready.
const fromMain = [["assets decompressed and checked, from main", "contextBuilt"]];
const fromLaunch = [
  ["network process started, from launch (+-10 ms)", "networkProcess"],
  ["web process started, from launch (+-10 ms)", "webProcess"],
  ["navigation start, from launch", "navigationStart"],
  ["start -> first paint", "firstPaint"],
];
const median = (xs) => {
  const s = xs.filter((x) => Number.isFinite(x)).sort((a, b) => a - b);
  return s.length ? s[Math.floor(s.length / 2)] : NaN;
};
const f = (v) => (Number.isFinite(v) ? v.toFixed(0) : "-").padStart(6);
const totals = [];
builds.forEach((build, b) => {
  const instants = [];
  for (let i = 1; i <= runs; ++i) {
    const [launchNs, json] = fs.readFileSync(`${tmp}/run${b}.${i}`, "utf8").trim().split("\n");
    const r = JSON.parse(json);
    const at = { launch: Number(launchNs) / 1e6, navigationStart: r.timeOrigin };
    for (const [k, v] of Object.entries(r.shell)) if (typeof v === "number") at[k] = v;
    for (const [k, v] of Object.entries(r.page)) if (typeof v === "number") at[k] = r.timeOrigin + v;
    const started = (prefix) => r.shell.processes.find((p) => p.name.startsWith(prefix))?.started;
    at.webProcess = started("WebKitWebProces");
    at.networkProcess = started("WebKitNetworkPr");
    instants.push(at);
  }
  console.log(`\n${build}`);
  console.log(`${"phase (ms)".padEnd(58)} ${"median".padStart(6)}   each start`);
  const row = (label, each) => console.log(`${label.padEnd(58)} ${f(median(each))}   ${each.map(f).join("")}`);
  for (const [label, from, to] of phases) row(label, instants.map((at) => at[to] - at[from]));
  for (const [label, key] of fromMain) row(label, instants.map((at) => at[key] - at.main));
  for (const [label, key] of fromLaunch) row(label, instants.map((at) => at[key] - at.launch));
  const total = instants.map((at) => at.firstPaint - at.launch);
  totals.push(total);
  console.log(
    `start -> first paint: median ${median(total).toFixed(0)} ms of ${runs} starts ` +
      `(min ${Math.min(...total).toFixed(0)}, max ${Math.max(...total).toFixed(0)}; target <= 1000)`,
  );
});
if (totals.length === 2) {
  const ratios = totals[0].map((a, i) => a / totals[1][i]);
  console.log(
    `\nstart -> first paint, first / second: ratio of medians ` +
      `${(median(totals[0]) / median(totals[1])).toFixed(3)}, median of paired ratios ` +
      `${median(ratios).toFixed(3)} (${ratios.map((r) => r.toFixed(2)).join(" ")})`,
  );
}
NODE
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

if ((ld_stats)); then
  echo "dynamic loader (LD_DEBUG=statistics, one start of ${builds[0]}): program, relocations, time"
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
