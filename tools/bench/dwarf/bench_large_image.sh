#!/usr/bin/env bash
# bench_large_image.sh CELQOR_IPC OUT_DIR [RUNS] [CPUS]
# The large-image benchmark of the ELF commands (run by the `dwarf_bench` build target, never by the
# tests): generates and compiles an image of 24,000 C++ functions (g++ -O2 -g, about 40 MB with
# DWARF) once into OUT_DIR, then times dwarf_load_elf and dwarf_resolve_return_addresses through
# celqor-ipc against llvm-symbolizer-16 and addr2line on the same addresses (bench_ipc.py). CPUS
# (a taskset list such as 0,1) runs every process on those processors only.
set -euo pipefail
ipc=$1 out=$2 runs=${3:-5} cpus=${4:-}
here=$(cd "$(dirname "$0")" && pwd)
image="$out/large_image"
if [[ ! -f "$image" || "$here/gen_large_image.py" -nt "$image" || "$0" -nt "$image" ]]; then
  rm -rf "$out/src"
  python3 "$here/gen_large_image.py" "$out/src" 24000 16
  jobs=$(nproc)
  printf '%s\n' "$out"/src/*.c | xargs -P "$jobs" -I{} sh -c 'g++ -O2 -g -c "$1" -o "${1%.c}.o"' _ {}
  g++ "$out"/src/*.o -o "$image"
  rm -rf "$out/src"
fi
python3 "$here/bench_ipc.py" "$ipc" "$image" "$runs" "$cpus"
