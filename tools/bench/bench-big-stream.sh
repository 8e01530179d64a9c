#!/usr/bin/env bash
# Benchmark of the largest stream the import takes, in the real window (not a test): the synthetic
# stream of ui/bench/stream_gen.ts in STFR frames of 256 events, as many frames as fit in the
# import's 256 MiB limit (33,358,848 events). Each run starts the window afresh, opens the stream
# from Open > "Timeline (.stream / .stfr)" with the page script of the timeline's benchmarks
# (tools/bench/timeline_open.js), then pans and zooms, and prints:
#   open     click to timeline drawn (the frame after the canvas is on screen);
#   gap      the longest time between two animation frames meanwhile, and the gaps over 200 ms;
#   phases   where the open goes (timeline_open.js lists them): the page's read of the file, the
#            command's upload, the back end's decoding, the answer's download, the worker's reading,
#            spans and index, the transfer of its answer, the first draw;
#   frame    pan/zoom work per input, p50 and p95 (as bench-timeline.sh);
#   PSS      the peak of the app's processes' PSS during the run, and of their anonymous memory
#            (tools/bench/pss_peak.py samples every 100 ms);
#   CPU      the processor time each process took over the run (start, open, pan/zoom), which the
#            machine's load moves less than the times above.
#   tools/bench/bench-big-stream.sh [--vs OTHER_BUILD] [build-dir] [runs]
#     build-dir   default build/release; runs default 3
#     --vs BUILD  also runs BUILD's window, alternating with the first build run by run, and prints
#                 both builds' medians (an A/B comparison on a machine whose load drifts)
# The machine's load average is printed before and after each run: compare only runs made under
# similar load.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
source "$here/src/shell/window_tests/private_home.sh"
enter_scratch
source "$here/tools/bench/window_bench.sh"
bench_builds 3 "$@"

# The largest stream the import accepts: whole frames of 256 events (2,060 bytes each) up to 256 MiB.
limit=$((256 * 1024 * 1024))
per_frame=256
frames=$((limit / (12 + 8 * per_frame)))
events=$((frames * per_frame))
stream=$tmp/largest.stfr
(cd "$here/ui" && npx --no-install rolldown bench/write_stream.ts --platform node --format esm \
  -o "$tmp/write_stream.mjs" > /dev/null)
node --max-old-space-size=4096 "$tmp/write_stream.mjs" "$stream" "$events" "$per_frame"
echo "stream: $events events, $(stat -c %s "$stream") bytes"

{
  cat "$here/src/shell/window_tests/page_helpers.js" "$here/tools/bench/page_measures.js"
  printf 'const kStreamName = "largest.stfr";\nconst kStreamEvents = %d;\nconst kOpenTimeoutMs = 240000;\n' "$events"
  cat "$here/tools/bench/timeline_open.js"
} > "$tmp/bench.js"

: > "$tmp/runs.jsonl"
for run in $(seq "$runs"); do
  for b in "${!builds[@]}"; do
    build=${builds[$b]}
    load=$(cut -d' ' -f1-3 /proc/loadavg)
    python3 "$here/tools/bench/pss_peak.py" "$HOME" > "$tmp/peak.json" &
    sampler=$!
    CELQOR_TEST_SCRIPT=$tmp/bench.js CELQOR_TEST_PICK=$stream timeout 400 \
      xvfb-run -a -s "-screen 0 1920x1080x24" "$build/src/shell/celqor" > "$tmp/out.json" 2> "$tmp/err.txt" ||
      { kill "$sampler"; echo "bench failed: $(tail -n 20 "$tmp/err.txt")" >&2; exit 1; }
    kill -TERM "$sampler"
    wait "$sampler"
    line=$(tail -n 1 "$tmp/out.json")
    echo "run $run, build $b ($build), load $load: $line"
    python3 - "$b" "$load" "$tmp/peak.json" "$line" >> "$tmp/runs.jsonl" << 'PY'
import json, sys
row = json.loads(sys.argv[4])
row["build"] = int(sys.argv[1])
row["load"] = sys.argv[2]
row["peak"] = json.load(open(sys.argv[3]))
print(json.dumps(row))
PY
    echo "  PSS peak: $(cat "$tmp/peak.json")"
  done
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 - "$tmp/runs.jsonl" "$events" "${builds[@]}" << 'PY'
import json, statistics, sys
rows = [json.loads(line) for line in open(sys.argv[1])]
events, builds = int(sys.argv[2]), sys.argv[3:]
bad = [r["failures"] for r in rows if r["failures"]]
if bad:
    sys.exit(f"failures: {bad}")
order = ["read", "pieces", "worker read", "spans", "index", "end", "transfer", "draw"]
for b, build in enumerate(builds):
    runs = [r for r in rows if r["build"] == b]
    m = lambda key: statistics.median(r[key] for r in runs)
    print(f"\n{build}: real window (WebKitGTK), {events:,} events, median of {len(runs)} runs")
    print(f"  click to timeline drawn:       {m('openMs'):8.0f} ms (goal <= 10000)")
    print(f"  longest frame gap meanwhile:   {m('longestGapMs'):8.0f} ms (goal <= 200)")
    over = statistics.median(sum(1 for _, gap in r["gaps"] if gap > 200) for r in runs)
    print(f"  frame gaps over 200 ms:        {over:8.0f}")
    print(f"  pan/zoom work per input p50 / p95: {m('frameP50Ms'):.1f} / {m('frameP95Ms'):.1f} ms")
    print(f"  pan/zoom input to drawn p50 / p95: {m('latencyP50Ms'):.1f} / {m('latencyP95Ms'):.1f} ms")
    peak = statistics.median(r["peak"]["total"] for r in runs) / 1024
    anon = statistics.median(r["peak"]["anonTotal"] for r in runs) / 1024
    print(f"  PSS peak of the app's processes: {peak:.0f} MiB (anonymous {anon:.0f} MiB)")
    procs = sorted({k for r in runs for k in r["peak"]["processes"]})
    for p in procs:
        v = statistics.median(r["peak"]["processes"].get(p, 0) for r in runs) / 1024
        cpu = statistics.median(r["peak"].get("cpuSeconds", {}).get(p, 0) for r in runs)
        print(f"    {p:<24} {v:8.0f} MiB, processor time {cpu:6.1f} s")
    print("  phases, ms from the click (median start, end, duration; busy: time spent):")
    for name in order:
        have = [r["phases"][name] for r in runs if name in r["phases"]]
        if not have:
            continue
        s = statistics.median(p[0] for p in have)
        e = statistics.median(p[1] for p in have)
        d = statistics.median(p[1] - p[0] for p in have)
        spent = [r["busy"][name] for r in runs if name in r.get("busy", {})]
        extra = f"  busy {statistics.median(spent):6.0f}" if spent else ""
        print(f"    {name:<14} {s:8.0f} {e:8.0f} {d:8.0f}{extra}")
    pieces = statistics.median(r["pieces"] for r in runs)
    if pieces:
        print(f"  pieces through the back end: {pieces:.0f}")
    print("  gaps over 200 ms, last run (start ms from the click, length ms):",
          [g for g in runs[-1]["gaps"] if g[1] > 200])
PY
