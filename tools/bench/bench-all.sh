#!/usr/bin/env bash
# bench-all.sh BUILD_DIR: runs every Google Benchmark binary of a release build, with the same
# allocator setting the product binaries apply at start (huge-page-backed malloc), and prints the
# results. Targets are ratios between benchmarks of one binary, so each binary runs on its own.
set -euo pipefail
build=${1:-build/release}
export GLIBC_TUNABLES=glibc.malloc.hugetlb=1
find "$build/src" -type f -name '*_benchmark' -perm -u+x | sort | while read -r bench; do
  printf '\n=== %s\n' "$(basename "$bench")"
  "$bench" --benchmark_min_time=0.5
done

# ELF/DWARF analysis against llvm-symbolizer on a generated large image (built once, then cached).
printf '\n=== dwarf_bench\n'
cmake --build "$build" --target dwarf_bench
