#!/usr/bin/env bash
# make_large_image.sh [--cxx] OUT_DIR [JOBS]
# Generates and compiles (g++ -O2 -g, JOBS compilers at once, default all processors) the large-image
# benchmarks' image into OUT_DIR once, and again only when the generator or this script changed;
# prints its path. The shapes (see gen_large_image.py):
#   default  OUT_DIR/large_image: 24,000 C functions with two levels of always-inline helpers in 16
#            files, about 40 MB;
#   --cxx    OUT_DIR/mid_cxx_image: 24,000 C++ functions (namespaces, class members, template
#            instantiations; one in eight inlines a helper) in 16 files, about 13 MiB.
set -euo pipefail
shape=inline2 name=large_image ext=c
if [[ ${1:-} == --cxx ]]; then
  shape=cxx name=mid_cxx_image ext=cpp
  shift
fi
out=$1 jobs=${2:-$(nproc)}
here=$(cd "$(dirname "$0")" && pwd)
image="$out/$name"
if [[ ! -f "$image" || "$here/gen_large_image.py" -nt "$image" || "$0" -nt "$image" ]]; then
  rm -rf "$out/src-$name"
  python3 "$here/gen_large_image.py" "$out/src-$name" 24000 16 --shape="$shape"
  printf '%s\n' "$out/src-$name"/*."$ext" |
    xargs -P "$jobs" -I{} sh -c 'g++ -O2 -g -c "$1" -o "${1%.*}.o"' _ {}
  g++ "$out/src-$name"/*.o -o "$image"
  rm -rf "$out/src-$name"
fi
echo "$image"
