#!/usr/bin/env bash
# Benchmark (not a test): resident memory (PSS, every process of the app: the program and the web
# engine's helpers) with a 65,535-record version 5 snapshot loaded and shown in the metrics view.
#   tools/bench/bench-memory.sh [CELQOR_BINARY]
set -euo pipefail
cd "$(dirname "$0")/../.."
celqor=${1:-build/release/src/shell/celqor}
source src/shell/window_tests/private_home.sh
tmp=$(mktemp -d)
trap 'pkill -P $$ 2> /dev/null || true; remove_scratch "$tmp"' EXIT
python3 - "$tmp/max.bin" << 'PY'
import random, struct, sys, zlib
random.seed(7)
n = int(__import__("os").environ.get("RECORDS", "65535"))
body = bytearray(b"PROF" + struct.pack("<HHIHHHHHBBHHI", 5, n, 168000000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x1234))
for i in range(n):
    lo = random.randint(10, 1000)
    hi = lo + random.randint(0, 5000)
    calls = random.randint(1, 100000)
    body += struct.pack("<IIIIQII8H", 0x08000000 + 4 * i, 0x08100000 + 8 * i, calls, 0, calls * (lo + hi) // 2, lo, hi,
                        *[random.randint(0, 60000) for _ in range(8)])
body += struct.pack("<I", zlib.crc32(body))
open(sys.argv[1], "wb").write(body)
PY
cat > "$tmp/mem.setup.sh" << SH
export CELQOR_TEST_PICK=$tmp/max.bin
SH
cat > "$tmp/mem.js" << 'JS'
await click("Browse Snapshot…");
check("loaded", await waitForStatus(/ records\)$/, 30000), statusText());
await sleep(1500);
await signal("loaded.txt");
await sleep(4000);
return { failures };
JS
(
  for _ in $(seq 600); do
    marker=$(ls /tmp/tmp.*/home/Downloads/loaded.txt 2> /dev/null | head -n 1) && [[ -n $marker ]] && break
    sleep 0.1
  done
  # This run's processes: those started with its private home (the web engine's helpers inherit it).
  home=${marker%/Downloads/loaded.txt}
  pids=$(grep -lsa "HOME=$home" /proc/[0-9]*/environ | cut -d/ -f3 || true)
  total=0
  for pid in $pids; do
    pss=$(awk '/^Pss:/ {print $2}' "/proc/$pid/smaps_rollup" 2> /dev/null || echo 0)
    name=$(tr '\0' ' ' < "/proc/$pid/cmdline" | cut -c1-60)
    [[ $name == *celqor* || $name == *WebKit* ]] || continue
    printf '  %-60s %8d KiB\n' "$name" "$pss"
    total=$((total + pss))
  done
  printf 'PSS of all app processes with the snapshot loaded: %d MiB (target <= 300 MiB)\n' $((total / 1024))
) &
src/shell/window_tests/run_window_test.sh "$celqor" "$tmp/mem.js" "$tmp/mem.setup.sh"
wait
