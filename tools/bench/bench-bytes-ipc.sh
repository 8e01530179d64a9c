#!/usr/bin/env bash
# Benchmark of the desktop shell (not a test): a 4 MiB byte buffer sent from the page to the back end
# and answered back (test_echo_bytes), timed in the real window. Each build is launched LAUNCHES
# times, alternating between builds so that both see the same machine load; every launch times
# ROUNDS round trips after a warm-up. Reports, per build, the median over all round trips (and the
# spread), for the buffer as a plain array of numbers and as a Uint8Array.
#   tools/bench/bench-bytes-ipc.sh [build-dir...]     (default build/release)
#   LAUNCHES=3 ROUNDS=7 tools/bench/bench-bytes-ipc.sh build/before build/release
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
builds=("$@")
[[ ${#builds[@]} -gt 0 ]] || builds=("$here/build/release")
launches=${LAUNCHES:-3}
rounds=${ROUNDS:-7}
for build in "${builds[@]}"; do
  [[ -x $build/src/shell/celqor ]] || { echo "no shell binary at $build/src/shell/celqor" >&2; exit 1; }
done
source "$here/src/shell/window_tests/private_home.sh"
enter_scratch

cat > "$tmp/bench.js" <<JS
const bridge = window.__CELQOR__;
const rounds = ${rounds};
const time = async (fn) => { const t0 = performance.now(); await fn(); return performance.now() - t0; };
const n = 4 * 1024 * 1024;
const array = new Array(n);
let x = 12345;
for (let i = 0; i < n; ++i) { x = (x * 1103515245 + 12345) >>> 0; array[i] = x >>> 24; }
const typed = Uint8Array.from(array);
const intact = (answer) => answer.length === n && answer.every((v, i) => v === array[i]);
const out = { array: [], typed: [], json: [], intact: true };
let answer = await bridge.invoke("test_echo_bytes", { bytes: array });  // warm-up
out.intact = out.intact && intact(answer);
for (let i = 0; i < rounds; ++i) {
  out.array.push(await time(async () => { answer = await bridge.invoke("test_echo_bytes", { bytes: array }); }));
  out.typed.push(await time(async () => { answer = await bridge.invoke("test_echo_bytes", { bytes: typed }); }));
  out.json.push(await time(() => { JSON.parse(JSON.stringify(array)); }));
}
out.intact = out.intact && intact(answer);
return out;
JS

for ((launch = 1; launch <= launches; ++launch)); do
  for i in "${!builds[@]}"; do
    CELQOR_TEST_SCRIPT=$tmp/bench.js timeout 300 xvfb-run -a -s "-screen 0 1920x1080x24" \
      "${builds[$i]}/src/shell/celqor" 2> /dev/null | tail -n 1 >> "$tmp/samples.$i"
  done
done

for i in "${!builds[@]}"; do
  node -e '
    const lines = require("fs").readFileSync(process.argv[1], "utf8").trim().split("\n");
    const runs = lines.map((l) => JSON.parse(l));
    const all = (k) => runs.flatMap((r) => r[k]).sort((a, b) => a - b);
    const med = (s) => s[Math.floor(s.length / 2)];
    const f = (s) => `median ${med(s).toFixed(1)} ms (min ${s[0].toFixed(1)}, max ${s[s.length - 1].toFixed(1)}, n=${s.length})`;
    console.log(`${process.argv[2]}:`);
    console.log(`  4 MiB round trip, number[]:   ${f(all("array"))}`);
    console.log(`  4 MiB round trip, Uint8Array: ${f(all("typed"))}`);
    console.log(`  JSON.stringify+parse in page: ${f(all("json"))}`);
    console.log(`  echo intact: ${runs.every((r) => r.intact)}`);
  ' "$tmp/samples.$i" "${builds[$i]}"
done
