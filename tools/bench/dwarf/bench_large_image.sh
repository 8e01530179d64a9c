#!/usr/bin/env bash
# bench_large_image.sh [--cxx] CELQOR_IPC OUT_DIR [RUNS] [CPUS]
# The large-image benchmark of the ELF commands (run by the `dwarf_bench` build target, never by the
# tests): generates and compiles an image once into OUT_DIR, then times dwarf_load_elf and
# dwarf_resolve_return_addresses through celqor-ipc against llvm-symbolizer-16 and addr2line on the
# same addresses (bench_ipc.py). CPUS (a taskset list such as 0,1) runs every process on those
# processors only. The images (see gen_large_image.py for their shapes), both g++ -O2 -g:
#   default  OUT_DIR/large_image: 24,000 C functions with two levels of always-inline helpers in 16
#            files, about 40 MB;
#   --cxx    OUT_DIR/mid_cxx_image: 24,000 C++ functions (namespaces, class members, template
#            instantiations; one in eight inlines a helper) in 16 files, about 13 MiB, on which
#            addr2line -i -f is the faster tool.
set -euo pipefail
shape=()
if [[ ${1:-} == --cxx ]]; then
  shape=(--cxx)
  shift
fi
ipc=$1 out=$2 runs=${3:-5} cpus=${4:-}
here=$(cd "$(dirname "$0")" && pwd)
image=$("$here/make_large_image.sh" "${shape[@]}" "$out")
python3 "$here/bench_ipc.py" "$ipc" "$image" "$runs" "$cpus"
