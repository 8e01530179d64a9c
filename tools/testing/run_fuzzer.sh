#!/usr/bin/env bash
# run_fuzzer.sh FUZZER WORKDIR SECONDS [SEED_DIR...]
# Runs a libFuzzer harness for a bounded time over a scratch corpus seeded from the SEED_DIRs.
set -euo pipefail
fuzzer=$1 work=$2 seconds=$3
shift 3
rm -rf "$work" && mkdir -p "$work"
for seeds in "$@"; do
  if [[ -d "$seeds" ]]; then
    cp -r "$seeds"/. "$work"/
  fi
done
exec "$fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
  -artifact_prefix="$work/../" "$work"
