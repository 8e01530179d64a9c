#!/usr/bin/env python3
"""gen_large_image.py OUT_DIR FUNCTIONS FILES [--shape inline2|cxx]

Writes FILES sources with FUNCTIONS out-of-line functions in all (plus a main source) for the
large-image benchmarks. Two shapes:

inline2 (default, .c files): every function inlines two levels of always-inline helpers and calls
a real function from the innermost one, so the DWARF data carries inlined-subroutine entries, call
sites and line rows in the proportions of real firmware (about 40 MB with g++ -O2 -g).

cxx (.cpp files): a mid-sized C++ program whose names need demangling: 24,000 functions in 16
files make about 13 MiB with g++ -O2 -g. Each file is a namespace `app::mod_F`. Of every 32
functions, 19 are free functions in `app::mod_F::detail`, 12 are the members of classes declared in
the file's header (two overloads and a const member each) and one is an explicit instantiation of a
class template's member (over int, long, unsigned or a struct pointer). A body is a few lines of
arithmetic with a short loop and a store to a global; one function in eight calls a file-local
helper used only there, which g++ inlines by its own choice (light inlining: a single level, no
forced inlining, no calls between the functions). main only sets the global: the functions have
external linkage (the templates are instantiated explicitly), so the linker keeps them all. On this
shape addr2line -i -f answers every function about as fast as llvm-symbolizer or faster, as on the
mid-sized images users compare with: addr2line looks an address up in the symbol table (a pass over
every symbol) whenever its DWARF function is inlined or a template or member instance, so more of
those, calls between the functions or more files make it the slower tool instead.
"""
import os
import sys

TEMPLATE_ARGS = ["int", "long", "unsigned", "app::Record const*"]


def inline2_file(first, last):
    lines = [
        "#define NOINLINE __attribute__((noinline))",
        "#define INLINE static inline __attribute__((always_inline))",
        "extern volatile int g_sink;",
        "extern void bench_sink(int v);",
    ]
    names = []
    for i in range(first, last):
        lines += [
            f"INLINE int leaf_{i}(int x) {{",
            f"  int acc = x ^ {i};",
            "  for (int k = 0; k < (x & 3); ++k) acc = acc * 33 + k;",
            "  bench_sink(acc);",
            "  return acc + 1;",
            "}",
            f"INLINE int middle_{i}(int x) {{",
            f"  int y = leaf_{i}(x + {i % 7});",
            "  if (y & 1) bench_sink(y);",
            "  return y * 3;",
            "}",
            f"NOINLINE int func_{i}(int x) {{",
            f"  int a = middle_{i}(x);",
            f"  int b = middle_{i}(a ^ g_sink);",
            "  return a + b;",
            "}",
        ]
        names.append((f"func_{i}", f"func_{i}"))
    return lines, names


def inline2_main(names):
    lines = ["volatile int g_sink;",
             "__attribute__((noinline)) void bench_sink(int v) { g_sink = v; }",
             "typedef int (*fn)(int);"]
    lines += [f"int {name}(int);" for name, _ in names]
    lines += ["static fn const table[] = {", ",\n".join(name for name, _ in names), "};",
              "int main(void) {", "  int s = 0;",
              "  for (unsigned i = 0; i < sizeof table / sizeof table[0]; ++i) s += table[i](s);",
              "  return s & 1;", "}"]
    return lines


def cxx_file(f, first, last):
    """One translation unit of the cxx shape: its header and its source."""
    header = ['#include "common.h"', f"namespace app::mod_{f} {{"]
    lines = [
        f'#include "part_{f}.h"',
        f"namespace app::mod_{f} {{",
    ]

    def mix(h, x, salt):
        """The mixing step of function h: in one function of eight a call of a file-local helper
        called from that place only, which g++ -O2 inlines by its own choice; else plain code."""
        if h % 8 != (h // 8) % 8:  # one in eight, over every kind of function
            return f"(({x}) ^ ({salt})) * 33"
        lines.extend([
            f"static inline int mix_{h}(int x, int salt) {{",
            "  int acc = (x ^ salt) * 33;",
            "  if (acc & 1) acc += app::g_level;",
            "  return acc;",
            "}",
        ])
        return f"mix_{h}({x}, {salt})"

    i = first
    while i < last:
        kind = i % 8
        if kind < 4 or (kind == 7 and (i // 8) % 4):
            v = mix(i, f"x + {i}", 7)
            lines += [
                "namespace detail {",
                f"int compute_{i}(int x) {{",
                f"  int v = {v};",
                "  for (int k = 0; k < (x & 7); ++k) v = v * 31 + k;",
                "  app::g_level = v;",
                "  return v;",
                "}",
                "}  // namespace detail",
            ]
            i += 1
        elif kind == 4 and i + 2 < last:
            cls = f"Channel_{i}"
            header += [
                f"class {cls} {{",
                " public:",
                f"  explicit {cls}(int base) : base_(base) {{}}",
                "  int update(int x);",
                "  int update(int x, app::Record const& r);",
                "  int level() const;",
                "",
                " private:",
                "  int base_;",
                "};",
            ]
            v = [mix(i, "x", "base_ + 3"), mix(i + 1, "x ^ r.id", f"base_ * {i % 13 + 2}"),
                 mix(i + 2, "base_", 5)]
            lines += [
                f"int {cls}::update(int x) {{",
                f"  int v = {v[0]};",
                "  for (int k = 0; k < (x & 7); ++k) v = v * 31 + k;",
                "  app::g_level = v;",
                "  return v;",
                "}",
                f"int {cls}::update(int x, app::Record const& r) {{",
                f"  int v = {v[1]};",
                "  for (int k = 0; k < (x & 7); ++k) v = v * 31 + k;",
                "  app::g_level = v;",
                "  return v - r.weight;",
                "}",
                f"int {cls}::level() const {{",
                f"  int v = {v[2]};",
                "  for (int k = 0; k < (base_ & 7); ++k) v = v * 31 + k;",
                "  app::g_level = v;",
                "  return v;",
                "}",
            ]
            i += 3
        else:
            arg = TEMPLATE_ARGS[(i // 8) % len(TEMPLATE_ARGS)]
            header += [f"template <typename T> struct Queue_{i} {{",
                       "  T head;",
                       "  int push(T value, int x);",
                       "};",
                       f"extern template struct Queue_{i}<{arg}>;"]
            v = mix(i, "x", 11)
            lines += [
                f"template <typename T> int Queue_{i}<T>::push(T value, int x) {{",
                "  head = value;",
                f"  int v = {v};",
                "  for (int k = 0; k < (x & 7); ++k) v = v * 31 + k;",
                "  app::g_level = v;",
                "  return v + static_cast<int>(sizeof(T));",
                "}",
                f"template struct Queue_{i}<{arg}>;",
            ]
            i += 1
    header.append(f"}}  // namespace app::mod_{f}")
    lines.append(f"}}  // namespace app::mod_{f}")
    return header, lines


COMMON_H = """#pragma once
namespace app {
struct Record {
  int id;
  int weight;
};
extern int g_level;
}  // namespace app
"""


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--shape")]
    shape = "inline2"
    for a in sys.argv[1:]:
        if a.startswith("--shape="):
            shape = a.split("=", 1)[1]
    if shape not in ("inline2", "cxx"):
        sys.exit("unknown shape " + shape)
    out, functions, files = args[0], int(args[1]), int(args[2])
    os.makedirs(out, exist_ok=True)
    per_file = (functions + files - 1) // files
    if shape == "inline2":
        names = []
        for f in range(files):
            lines, got = inline2_file(f * per_file, min(functions, (f + 1) * per_file))
            names += got
            with open(os.path.join(out, f"part_{f}.c"), "w") as src:
                src.write("\n".join(lines) + "\n")
        with open(os.path.join(out, "main.c"), "w") as src:
            src.write("\n".join(inline2_main(names)) + "\n")
        return
    with open(os.path.join(out, "common.h"), "w") as src:
        src.write(COMMON_H)
    for f in range(files):
        first, last = f * per_file, min(functions, (f + 1) * per_file)
        header, lines = cxx_file(f, first, last)
        with open(os.path.join(out, f"part_{f}.h"), "w") as src:
            src.write("#pragma once\n" + "\n".join(header) + "\n")
        with open(os.path.join(out, f"part_{f}.cpp"), "w") as src:
            src.write("\n".join(lines) + "\n")
    # The functions have external linkage (the templates are instantiated explicitly), so the linker
    # keeps them all without a caller; main stays small and quick to compile.
    with open(os.path.join(out, "main.cpp"), "w") as src:
        src.write('#include "common.h"\n'
                  "namespace app {\nint g_level;\n}\n"
                  "int main(int argc, char**) {\n  app::g_level = argc;\n  return app::g_level & 1;\n}\n")


if __name__ == "__main__":
    main()
