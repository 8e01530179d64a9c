import fc from "fast-check";
import { describe, expect, it } from "vitest";

import { buildSymbolIndex, normalizeAddress, resolveAddress } from "./symbol_map.ts";
import type { SymbolMap } from "./symbol_map.ts";
import { readElf32Symbols } from "./elf32_symbols.ts";
import { parseSymbolFile } from "./parse_symbol_file.ts";
import { readLinkerMap, readNmListing, readSymbolJson } from "./text_symbols.ts";
import { elf32, elf64Header } from "./elf32_test_builder.ts";
import type { ElfSymbol } from "./elf32_test_builder.ts";

const names = (map: SymbolMap): [number, string][] => [...map].map(([k, v]) => [k, v.name]);

describe("readElf32Symbols", () => {
  const symbols: ElfSymbol[] = [
    { name: "main", value: 0x08000101, size: 64 },
    { name: "Reset_Handler", value: 0x08000200, type: 0 },
    { name: "$t", value: 0x08000300 },
    { name: ".L1", value: 0x08000304 },
    { name: "data_object", value: 0x20000000, type: 1 },
    { name: "zero", value: 0 },
  ];
  it.each([
    { name: "little-endian", bigEndian: false },
    { name: "big-endian", bigEndian: true },
  ])("$name: functions and untyped symbols, Thumb bit cleared, mapping symbols dropped", ({ bigEndian }) => {
    const map = readElf32Symbols(elf32(symbols, { bigEndian }));
    expect([...map]).toEqual([
      [0x08000100, { name: "main", size: 64 }],
      [0x08000200, { name: "Reset_Handler" }],
    ]);
  });

  it("reads the last symbol table", () => {
    const map = readElf32Symbols(elf32(symbols, { later: [{ name: "late", value: 0x08000400 }] }));
    expect(names(map)).toEqual([[0x08000400, "late"]]);
  });

  it.each([
    // A 64-bit header: e_phoff 64 at 32, e_shoff at 40 (8 bytes), e_shentsize 64 at 58.
    { name: "64-bit image", bytes: elf64Header() },
    // The section-name index equals the section count.
    { name: "name index out of range", bytes: elf32(symbols, { shstrndx: 4 }) },
    // Section headers smaller than the 40 bytes of ELF32.
    { name: "short section headers", bytes: elf32(symbols, { shentsize: 39 }) },
    // Cut in the middle of the section header table.
    { name: "truncated", bytes: elf32(symbols).subarray(0, 300) },
    { name: "not ELF", bytes: new Uint8Array(64) },
  ])("empty map: $name", ({ bytes }) => {
    expect(readElf32Symbols(bytes).size).toBe(0);
  });

  it("never throws and never reads past the end on damaged images", () => {
    const base = elf32(symbols);
    fc.assert(
      fc.property(
        fc.array(fc.tuple(fc.nat(base.length - 1), fc.nat(255)), { maxLength: 12 }),
        fc.nat(base.length),
        (edits, cut) => {
          const bytes = base.slice(0, Math.max(cut, 52));
          for (const [at, value] of edits) if (at < bytes.length) bytes[at] = value;
          for (const [key, entry] of readElf32Symbols(bytes)) {
            expect(key % 2).toBe(0);
            expect(entry.name).not.toBe("");
          }
        },
      ),
      { numRuns: 400 },
    );
  });
});

describe("readLinkerMap", () => {
  it.each([
    {
      name: "section line, then input-section line",
      text: " .text.main\n                0x08000100       0x20 main.o\n",
      want: [[0x08000100, "main"]],
    },
    {
      name: "a later symbol line at the same address replaces it",
      text: " .text.main\n                0x08000100       0x20 main.o\n                0x08000100                entry_point\n",
      want: [[0x08000100, "entry_point"]],
    },
    // Object files given with a directory are input sections, never symbols named after the directory.
    {
      name: "object path with a directory",
      text: " .text.init\n                0x08000200       0x10 build/CMakeFiles/app.dir/init.c.obj\n",
      want: [[0x08000200, "init"]],
    },
    {
      name: "Windows object path",
      text: " .text.irq\r\n                0x08000300       0x10 C:\\fw\\irq.o\r\n",
      want: [[0x08000300, "irq"]],
    },
    {
      name: "archive member",
      text: " .text.memcpy\n                0x08000400       0x30 libc.a(memcpy.o)\n",
      want: [[0x08000400, "memcpy"]],
    },
    // A short section name with address, size and object on its own line (a static function: no
    // symbol line follows).
    {
      name: "one-line input section",
      text: " .text.helper   0x08000800       0x10 build/util.o\n",
      want: [[0x08000800, "helper"]],
    },
    {
      name: "section line with a symbol after it",
      text: " .text.a\n .text.b   0x08000900  0x10 b.o\n                0x08000900                b_alias\n",
      want: [[0x08000900, "b_alias"]],
    },
    { name: "object path without pending name", text: "                0x08000500       0x30 build/x.o\n", want: [] },
    {
      name: "symbol line without size",
      text: "                0x08000600                deadbeef\n",
      want: [[0x08000600, "deadbeef"]],
    },
    { name: "address 0 ignored", text: " .text.z\n                0x00000000       0x30 z.o\n", want: [] },
    {
      name: "64-bit address cut to 32 bits",
      text: "                0xffff000008000701                hi\n",
      want: [[0x08000700, "hi"]],
    },
  ])("$name", ({ text, want }) => {
    expect(names(readLinkerMap(text))).toEqual(want);
  });
});

describe("readNmListing", () => {
  it.each([
    { name: "text symbol", text: "08000100 T main\n", want: [[0x08000100, "main"]] },
    {
      name: "weak and local",
      text: "08000200 W weak_fn\n  08000300 t local_fn  \n",
      want: [
        [0x08000200, "weak_fn"],
        [0x08000300, "local_fn"],
      ],
    },
    { name: "data symbol ignored", text: "08000100 D table\n", want: [] },
    { name: "address 0 ignored", text: "00000000 T zero\n", want: [] },
  ])("$name", ({ text, want }) => {
    expect(names(readNmListing(text))).toEqual(want);
  });
});

describe("readSymbolJson", () => {
  it.each([
    {
      name: "array with hex text address",
      text: '[{"address":"0x8000101","name":"main","source":"main.c:3"}]',
      want: [[0x08000100, { name: "main", source: "main.c:3" }]],
    },
    {
      name: "object keyed by address",
      text: '{"0x08000100":"main","134218240":{"name":"f","source":""}}',
      want: [
        [0x08000200, { name: "f" }],
        [0x08000100, { name: "main" }],
      ],
    },
    {
      name: "odd hex text and even key are one entry",
      text: '{"symbols":[{"address":"0x8000101","name":"a"}]}',
      want: [[0x08000100, { name: "a" }]],
    },
    { name: "symbols member", text: '{"symbols":[{"address":16,"symbol":"s"}]}', want: [[16, { name: "s" }]] },
    {
      name: "address 0 admitted in a list",
      text: '[{"address":0,"name":"vectors"}]',
      want: [[0, { name: "vectors" }]],
    },
    { name: "keys without digits skipped", text: '{"main":"x","__proto__":"y"}', want: [] },
    { name: "not a list", text: "42", want: [] },
  ])("$name", ({ text, want }) => {
    const result = readSymbolJson(text);
    expect(result.ok && [...result.value]).toEqual(want);
  });

  it("fails on a syntax error", () => {
    expect(readSymbolJson("{oops").ok).toBe(false);
  });
});

describe("parseSymbolFile", () => {
  it.each([
    { name: "ELF bytes", input: elf32([{ name: "main", value: 0x100 }]), want: [[0x100, "main"]] },
    { name: "JSON text", input: '{"0x100":"main"}', want: [[0x100, "main"]] },
    { name: "valid JSON without entries", input: "[]", want: [] },
    // Broken JSON that is a linker map goes to the map reader.
    {
      name: "broken JSON map",
      input: "{ Memory Configuration\n .text.main\n                0x08000100       0x20 main.o\n",
      want: [[0x08000100, "main"]],
    },
    { name: "nm bytes", input: new TextEncoder().encode("08000100 T main\n"), want: [[0x08000100, "main"]] },
    {
      name: "map without markers",
      input: " .text.main\n                0x08000100       0x20 main.o\n",
      want: [[0x08000100, "main"]],
    },
  ])("$name", ({ input, want }) => {
    expect(names(parseSymbolFile(input))).toEqual(want);
  });

  it("never throws on random text or bytes", () => {
    fc.assert(
      fc.property(fc.oneof(fc.string({ maxLength: 200 }), fc.uint8Array({ maxLength: 200 })), (input) => {
        for (const key of parseSymbolFile(input).keys()) expect(key).toBe(normalizeAddress(key));
      }),
      { numRuns: 300 },
    );
  });
});

describe("resolveAddress", () => {
  const map: SymbolMap = new Map([
    [0x1000, { name: "main", source: "main.c:1" }],
    [0x8000, { name: "_ZN3foo3barEv", demangled: "foo::bar()" }],
  ]);
  const index = buildSymbolIndex(map);
  it.each([
    { name: "exact", address: 0x1000, want: { name: "main", source: "main.c:1" } },
    { name: "odd address finds the even symbol exactly", address: 0x1001, want: { name: "main", source: "main.c:1" } },
    { name: "within reach", address: 0x1000 + 0x3fff, want: { name: "main+0x3ffe", source: "main.c:1" } },
    { name: "offset in lower-case hex", address: 0x1020, want: { name: "main+0x20", source: "main.c:1" } },
    {
      name: "demangled gets the suffix too",
      address: 0x8010,
      want: { name: "_ZN3foo3barEv+0x10", demangled: "foo::bar()+0x10", source: "??:0" },
    },
    { name: "out of reach", address: 0x1000 + 0x4000, want: undefined },
    { name: "below every symbol", address: 0xfff, want: undefined },
    { name: "address above 32 bits wraps", address: 2 ** 32 + 0x1000, want: { name: "main", source: "main.c:1" } },
  ])("$name", ({ address, want }) => {
    expect(resolveAddress(address, index)).toEqual(want);
  });

  it("answers nothing without an index", () => {
    expect(resolveAddress(0x1000, null)).toBeUndefined();
    expect(resolveAddress(0x1000, buildSymbolIndex(new Map()))).toBeUndefined();
  });

  it("equals a linear scan for the nearest lower symbol", () => {
    fc.assert(
      // Dense keys, and keys spread over the whole 32-bit space (flash and RAM far apart), with
      // queries at, just below and up to 0x5000 above them.
      fc.property(
        fc.oneof(
          fc.uniqueArray(fc.nat(0x3ffff), { maxLength: 40 }),
          fc.uniqueArray(fc.nat(0xffffffff), { maxLength: 40 }),
        ),
        fc.array(fc.tuple(fc.nat(50), fc.integer({ min: -4, max: 0x5000 })), { maxLength: 30 }),
        (keys, picks) => {
          const queries = picks.map(([k, offset]) =>
            keys.length === 0 ? offset : (keys[k % keys.length] as number) + offset,
          );
          const m: SymbolMap = new Map(keys.map((k) => [normalizeAddress(k), { name: `f${k}` }]));
          const idx = buildSymbolIndex(m);
          for (const q of queries) {
            const a = normalizeAddress(q);
            let best: number | undefined;
            for (const k of m.keys()) if (k <= a && (best === undefined || k > best)) best = k;
            const got = resolveAddress(q, idx);
            if (best === undefined || a - best >= 0x4000) expect(got).toBeUndefined();
            else
              expect(got?.name).toBe((m.get(best)?.name ?? "") + (a === best ? "" : `+0x${(a - best).toString(16)}`));
          }
        },
      ),
    );
  });
});
