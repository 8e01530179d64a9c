#!/usr/bin/env bash
# Benchmarks of the desktop shell (not a test): start to first paint with where the time goes
# (tools/bench/bench-startup.sh, median of 5 starts), then the median round trip of a small command,
# and a 4 MiB byte buffer sent to the back end and answered back, against JSON.stringify +
# JSON.parse of the same array inside the page.
#   tools/bench/bench-shell.sh [build-dir]     (default build/release)
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build/release}
celqor=$build/src/shell/celqor
[[ -x $celqor ]] || { echo "no shell binary at $celqor" >&2; exit 1; }
"$here/tools/bench/bench-startup.sh" "$build"
echo
source "$here/src/shell/window_tests/private_home.sh"
enter_scratch

cat > "$tmp/bench.js" <<'JS'
const bridge = window.__CELQOR__;
const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
const time = async (fn) => { const t0 = performance.now(); await fn(); return performance.now() - t0; };

// Small command round trip: the page's clock ticks in whole milliseconds, so each sample is the
// mean of a batch of 50 calls made one after another.
const smallCall = () => bridge.invoke("parse_stream_bytes", { bytes: [], verifyCrc: true });
for (let i = 0; i < 20; ++i) await smallCall();
const small = [];
for (let b = 0; b < 15; ++b) {
  small.push((await time(async () => { for (let i = 0; i < 50; ++i) await smallCall(); })) / 50);
}

// 4 MiB both ways.
const n = 4 * 1024 * 1024;
const bytes = new Array(n);
let x = 12345;
for (let i = 0; i < n; ++i) { x = (x * 1103515245 + 12345) >>> 0; bytes[i] = x >>> 24; }
const json = [], trip = [];
let answer = null;
for (let i = 0; i < 5; ++i) {
  json.push(await time(() => { JSON.parse(JSON.stringify(bytes)); }));
  trip.push(await time(async () => { answer = await bridge.invoke("test_echo_bytes", { bytes }); }));
}
const same = answer.length === n && answer.every((v, i) => v === bytes[i]);
return {
  smallMedianMs: median(small),
  smallMaxMs: Math.max(...small),
  jsonMedianMs: median(json),
  tripMedianMs: median(trip),
  ratio: median(trip) / median(json),
  echoedIntact: same,
};
JS

run() {
  CELQOR_TEST_SCRIPT=$tmp/bench.js xvfb-run -a -s "-screen 0 1920x1080x24" \
    "$celqor"
}
for i in 1 2 3; do
  out=$(run | tail -n 1)
  node -e '
    const r = JSON.parse(process.argv[1]);
    const f = (v) => v.toFixed(2);
    console.log(`run ${process.argv[2]}: small command median ${f(r.smallMedianMs)} ms (slowest batch ${f(r.smallMaxMs)}) | ` +
      `4 MiB round trip ${f(r.tripMedianMs)} ms vs JSON.stringify+parse ${f(r.jsonMedianMs)} ms ` +
      `= ${r.ratio.toFixed(2)}x (target < 3x) | echo intact: ${r.echoedIntact}`);
  ' "$out" "$i"
done
