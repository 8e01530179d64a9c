#!/usr/bin/env bash
# build_fixtures.sh SOURCE_DIR OUT_DIR
# Compiles the ELF fixtures of the dwarf tests from the sources in SOURCE_DIR into OUT_DIR:
#   c_gcc, c_gcc_dwarf4, c_clang      C, -O2 -g, functions inlined two levels deep (x86-64)
#   cpp_gcc, cpp_clang                the same for C++ (mangled linkage names)
#   cpp_gcc_types                     C++ with DWARF 4 type units in .debug_types
#   thumb                             Arm Thumb (thumbv7m, freestanding, ld.lld)
#   ppc                               big-endian 32-bit PowerPC (freestanding, ld.lld)
#   <image>.zlib / .zstd / .zlib-gnu  debug sections compressed (ELF gABI zlib and zstd, .zdebug_)
#   c_gcc.nosymtab, c_gcc.nodebug     without .symtab / without DWARF
#   mangled                           Rust legacy, Rust v0 and C++ names in the symbol table
#   units_gcc, units_clang            inline_c.c and units_b.c twice: three compilation units
# Takes a few seconds; rebuilds only when a source is newer than the stamp.
set -euo pipefail
mkdir -p "$2"
src=$(cd "$1" && pwd) out=$(cd "$2" && pwd) self=$(realpath "$0")
stamp="$out/.stamp"
if [[ -f "$stamp" && -z "$(find "$src" "$self" -newer "$stamp" -type f | head -1)" ]]; then
  exit 0
fi
tmp=$(mktemp -d "$out/.build.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"

# Source paths in the DWARF data are absolute (the compilation directory is this scratch
# directory); the tests compare against an outside symboliser reading the same files.
opt=(-O2 -g)
gcc "${opt[@]}" "$src/inline_c.c" -o c_gcc &
gcc "${opt[@]}" -gdwarf-4 "$src/inline_c.c" -o c_gcc_dwarf4 &
clang-14 "${opt[@]}" "$src/inline_c.c" -o c_clang &
g++ "${opt[@]}" "$src/inline_cpp.cc" -o cpp_gcc &
g++ "${opt[@]}" -gdwarf-4 -fdebug-types-section "$src/inline_cpp.cc" -o cpp_gcc_types &
clang++-14 "${opt[@]}" "$src/inline_cpp.cc" -o cpp_clang &
clang-14 --target=thumbv7m-none-eabi -ffreestanding -nostdlib "${opt[@]}" -c "$src/inline_c.c" \
  -o thumb.o &
clang-14 --target=powerpc-linux-gnu -ffreestanding -nostdlib "${opt[@]}" -c "$src/inline_c.c" \
  -o ppc.o &
clang-14 -c "$src/mangled_symbols.S" -o mangled.o &
for cc in gcc clang-14; do
  for unit in 2 3; do
    "$cc" "${opt[@]}" -DUNIT_FACTOR=$unit -DUNIT_NAME=unit_$unit -c "$src/units_b.c" \
      -o "units_${cc%-14}_$unit.o" &
  done
done
wait
gcc "${opt[@]}" "$src/inline_c.c" units_gcc_2.o units_gcc_3.o -o units_gcc
clang-14 "${opt[@]}" "$src/inline_c.c" units_clang_2.o units_clang_3.o -o units_clang
ld.lld-16 -e main thumb.o -o thumb
ld.lld-16 -e main ppc.o -o ppc
ld.lld-16 -e _start mangled.o -o mangled

# Arm: the host objcopy only handles it as generic little-endian ELF, which resets e_machine to
# none; the machine field (bytes 18-19, little-endian 40) is written back afterwards.
set_arm_machine() { printf '\x28\x00' | dd of="$1" bs=1 seek=18 conv=notrunc status=none; }
for kind in zlib zstd zlib-gnu; do
  for image in c_gcc c_clang cpp_clang; do
    objcopy --compress-debug-sections="$kind" "$image" "$image.$kind"
  done
  powerpc-linux-gnu-objcopy --compress-debug-sections="$kind" ppc "ppc.$kind"
  objcopy -I elf32-little -O elf32-little --compress-debug-sections="$kind" thumb "thumb.$kind"
  set_arm_machine "thumb.$kind"
done
objcopy --strip-all --keep-section=".debug_*" c_gcc c_gcc.nosymtab
objcopy --strip-debug c_gcc c_gcc.nodebug

rm -f ./*.o
mv ./* "$out"/
touch "$stamp"
