#!/usr/bin/env python3
"""gen_large_image.py OUT_DIR FUNCTIONS FILES

Writes FILES C sources with FUNCTIONS functions in all (plus main.c), for the large-image
benchmark: every function inlines two levels of helpers and calls a real function from the
innermost one, so the DWARF data carries inlined-subroutine entries, call sites and line rows
in the proportions of real firmware.
"""
import os
import sys


def main():
    out, functions, files = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    os.makedirs(out, exist_ok=True)
    per_file = (functions + files - 1) // files
    names = []
    for f in range(files):
        lines = [
            "#define NOINLINE __attribute__((noinline))",
            "#define INLINE static inline __attribute__((always_inline))",
            "extern volatile int g_sink;",
            "extern void bench_sink(int v);",
        ]
        for i in range(f * per_file, min(functions, (f + 1) * per_file)):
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
            names.append(f"func_{i}")
        with open(os.path.join(out, f"part_{f}.c"), "w") as src:
            src.write("\n".join(lines) + "\n")
    with open(os.path.join(out, "main.c"), "w") as src:
        src.write("volatile int g_sink;\n")
        src.write("__attribute__((noinline)) void bench_sink(int v) { g_sink = v; }\n")
        src.write("typedef int (*fn)(int);\n")
        for name in names:
            src.write(f"int {name}(int);\n")
        src.write("static fn const table[] = {\n")
        src.write(",\n".join(names))
        src.write("};\n")
        src.write("int main(void) {\n  int s = 0;\n")
        src.write("  for (unsigned i = 0; i < sizeof table / sizeof table[0]; ++i) s += table[i](s);\n")
        src.write("  return s & 1;\n}\n")


if __name__ == "__main__":
    main()
