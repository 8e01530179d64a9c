#!/usr/bin/env bash
# bench_large_image.sh CELQOR_IPC OUT_DIR [RUNS]
# The large-image benchmark of the ELF commands (run by the `dwarf_bench` build target, never by the
# tests): generates and compiles an image of 20,000 functions (over 30 MB with DWARF) once into
# OUT_DIR, then times dwarf_load_elf and dwarf_resolve_return_addresses through celqor-ipc against
# llvm-symbolizer-16 on the same addresses.
set -euo pipefail
ipc=$1 out=$2 runs=${3:-3}
here=$(cd "$(dirname "$0")" && pwd)
image="$out/large_image"
if [[ ! -f "$image" || "$here/gen_large_image.py" -nt "$image" ]]; then
  rm -rf "$out/src"
  python3 "$here/gen_large_image.py" "$out/src" 20000 16
  jobs=$(nproc)
  printf '%s\n' "$out"/src/*.c | xargs -P "$jobs" -I{} sh -c 'gcc -O2 -g -c "$1" -o "${1%.c}.o"' _ {}
  gcc "$out"/src/*.o -o "$image"
  rm -rf "$out/src"
fi
echo "image size: $(stat -c %s "$image") bytes"
python3 "$here/bench_ipc.py" "$ipc" "$image" "$runs"
