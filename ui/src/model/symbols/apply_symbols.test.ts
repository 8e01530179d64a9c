import { describe, expect, it } from "vitest";

import { makeRecord } from "../formats/prof_bin/reader.ts";
import type { MetricRecord, ParsedDump, SourceFrame } from "../formats/records.ts";
import { compactDump, tableOf } from "../formats/record_table.ts";
import { snapshot } from "../testing/records.ts";
import {
  addressBatches,
  applySymbols,
  attachCallerFrames,
  distinctCallerSites,
  frameLocation,
  mergeElfFunctions,
} from "./apply_symbols.ts";
import type { ElfFunction, ResolvedAddress } from "./apply_symbols.ts";
import type { SymbolEntry, SymbolMap } from "./symbol_map.ts";

const dump = (records: MetricRecord[]): ParsedDump => ({
  ...snapshot(records, { sessionId: 7 }),
  trailerCrc32: 0x1234,
});

const rec = (fn: number, caller: number): MetricRecord =>
  makeRecord(fn, caller, 1, 10, 10, 10, [1, 0, 0, 0, 0, 0, 0, 0]);

describe("applySymbols", () => {
  const map: SymbolMap = new Map([
    [0x1000, { name: "main", source: "main.c:3" }],
    [0x2000, { name: "_Z3fooi", demangled: "foo(int)" }],
    [0x3000, { name: "isr" }],
  ]);

  it("names functions and callers, with offsets, root and the unknown kept as placeholders", () => {
    const input = dump([rec(0x1020, 0), rec(0x2001, 0x1010), rec(0x9000, 0x9004)]);
    const out = applySymbols(input, map);
    expect(out.records.map((r) => [r.functionName, r.demangledName, r.callerName, r.sourceLocation])).toEqual([
      ["main+0x20", undefined, "<root>", "main.c:3"],
      ["_Z3fooi", "foo(int)", "main+0x10", "??:0"],
      ["0x00009000", undefined, "0x00009004", "??:0"],
    ]);
    expect(out).not.toBe(input);
    expect(out.records[0]).not.toBe(input.records[0]);
    expect(input.records[0]?.functionName).toBe("0x00001020");
    expect([out.header, out.trailerCrc32, out.crcValid]).toEqual([input.header, 0x1234, true]);
  });

  it("keeps caller <root> for caller site 0 even when the map names address 0", () => {
    const withZero: SymbolMap = new Map([[0, { name: "vectors" }]]);
    expect(applySymbols(dump([rec(0x10, 0)]), withZero).records[0]?.callerName).toBe("<root>");
  });

  it("drops names of an earlier symbol file on addresses the new one does not cover", () => {
    const first = applySymbols(dump([rec(0x2000, 0x1004), rec(0x3000, 0x2004)]), map);
    const enriched = attachCallerFrames(first, [
      { address: 0x1004, frames: [{ function: "main", file: "main.c", line: 9 }] },
    ]);
    expect(enriched.records[0]?.callerSourceLocation).toBe("main.c:9");
    const other: SymbolMap = new Map([[0x3000, { name: "isr_v2" }]]);
    const again = applySymbols(enriched, other);
    expect(again.records[0]).toEqual(rec(0x2000, 0x1004));
    expect(again.records[1]?.functionName).toBe("isr_v2");
    expect(again.records[1]?.callerName).toBe("0x00002004");
  });

  it("keeps the page's own additions to a record", () => {
    const r = { ...rec(0x1000, 0), budgetCycles: 50, slaBreaches: 2 };
    expect(applySymbols(dump([r]), map).records[0]).toMatchObject({
      budgetCycles: 50,
      slaBreaches: 2,
      functionName: "main",
    });
  });
});

describe("caller sites", () => {
  it("are distinct, non-zero, unsigned and in first-record order", () => {
    const d = dump([rec(1, 0x30), rec(2, 0), rec(3, 0x10), rec(4, 0x30), rec(5, -1)]);
    expect(distinctCallerSites(d)).toEqual([0x30, 0x10, 0xffffffff]);
  });

  it("go to the back end in batches of at most 4096", () => {
    const addresses = Array.from({ length: 8193 }, (_, i) => i + 1);
    expect(addressBatches(addresses).map((b) => b.length)).toEqual([4096, 4096, 1]);
    expect(addressBatches([])).toEqual([]);
    expect(addressBatches(addresses.slice(0, 4096))).toHaveLength(1);
  });
});

describe("attachCallerFrames", () => {
  const d = dump([rec(1, 0x100), rec(2, 0x200), rec(3, 0), rec(4, 0x300), rec(5, 0x400)]);

  it("takes the innermost location, else the outermost, and leaves unresolved records as they were", () => {
    const out = attachCallerFrames(d, [
      {
        address: 0x100,
        frames: [
          { function: "inl", file: "inl.h", line: 4 },
          { function: "main", file: "main.c", line: 42 },
        ],
      },
      {
        address: 0x200,
        frames: [
          { function: "inl", file: null, line: 0 },
          { function: "main", file: "main.c", line: 42 },
        ],
      },
      { address: 0x300, frames: [] },
      { address: 0x400, frames: [{ function: "f", file: "f.c", line: 0 }] },
    ]);
    expect(out.records.map((r) => r.callerSourceLocation)).toEqual([
      "inl.h:4",
      "main.c:42",
      undefined,
      undefined,
      "f.c",
    ]);
    expect(out.records[0]?.callerInlineFrames).toHaveLength(2);
    expect(out.records[2]).toBe(d.records[2]);
    expect(out.records[3]).toBe(d.records[3]);
  });

  it("answers the same dump when nothing resolved", () => {
    expect(attachCallerFrames(d, [{ address: 0x100, frames: [] }])).toBe(d);
    expect(attachCallerFrames(d, [])).toBe(d);
  });

  it("keys frames by the address cut to 32 bits", () => {
    const out = attachCallerFrames(dump([rec(1, 0x100)]), [
      { address: 2 ** 32 + 0x100, frames: [{ file: "a.c", line: 1 }] },
    ]);
    expect(out.records[0]?.callerSourceLocation).toBe("a.c:1");
  });

  it.each([
    [{ file: "a.c", line: 3 }, "a.c:3"],
    [{ file: "a.c", line: 0 }, "a.c"],
    [{ file: "a.c" }, "a.c"],
    [{ file: "", line: 3 }, undefined],
    [{ function: "f" }, undefined],
  ])("frame %j reads %j", (frame, want) => {
    expect(frameLocation(frame)).toBe(want);
  });
});

describe("mergeElfFunctions", () => {
  const fn = (address: number, name: string, extra: Partial<ElfFunction> = {}): ElfFunction => ({
    address,
    size: 0,
    name,
    demangled: null,
    source: null,
    ...extra,
  });

  it("lays the back end's functions over the page's, keeping the page's size and source where it has none", () => {
    const page: SymbolMap = new Map([
      [0x124, { name: "thumb_fn", size: 16, source: "page.c:1" }],
      [0x200, { name: "page_only", size: 8 }],
    ]);
    const merged = mergeElfFunctions(page, [
      fn(0x125, "_Z5thumbv", { demangled: "thumb()", source: "t.cc:7" }),
      fn(0x200, "page_only_be", { size: 0 }),
      fn(0, "at_zero"),
      fn(0x300, ""),
      fn(0x400, "first"),
      fn(0x401, "second", { size: 4 }),
    ]);
    expect(Object.fromEntries(merged)).toEqual({
      [0x124]: { name: "_Z5thumbv", demangled: "thumb()", source: "t.cc:7", size: 16 },
      [0x200]: { name: "page_only_be", size: 8 },
      [0x400]: { name: "second", size: 4 },
    });
    expect(page.get(0x124)?.name).toBe("thumb_fn");
  });

  it.each([
    {
      name: "without a page entry the later takes nothing from the earlier",
      page: [] as [number, SymbolEntry][],
      want: { name: "alias" },
    },
    {
      name: "the later falls back to the page's entry, not the earlier's",
      page: [[0x500, { name: "page_fn", size: 8, source: "page.c:3" }]] as [number, SymbolEntry][],
      want: { name: "alias", size: 8, source: "page.c:3" },
    },
  ])("two back-end functions at one address: $name", ({ page, want }) => {
    const merged = mergeElfFunctions(new Map(page), [
      fn(0x500, "original", { size: 40, source: "orig.c:10", demangled: "original()" }),
      fn(0x501, "alias"),
    ]);
    expect(merged.get(0x500)).toEqual(want);
  });

  it("gives exactly the back end's functions when the page found none (a 64-bit image)", () => {
    const merged = mergeElfFunctions(new Map(), [fn(0x401000, "main", { size: 30, source: "m.c:2" })]);
    expect([...merged]).toEqual([[0x401000, { name: "main", size: 30, source: "m.c:2" }]]);
  });
});

describe("a snapshot held as columns", () => {
  const map: SymbolMap = new Map([
    [0x1000, { name: "main", source: "main.c:3" }],
    [0x2000, { name: "_Z3fooi", demangled: "foo(int)", source: "foo.cc:9" }],
  ]);
  const other: SymbolMap = new Map([[0x2000, { name: "isr_v2" }]]);
  const frames = (site: number, ...list: SourceFrame[]): ResolvedAddress => ({ address: site, frames: list });
  const decodedForm = (): ParsedDump =>
    dump([rec(0x1020, 0), rec(0x2001, 0x1010), rec(0x9000, 0x9004), rec(0x2000, 0x2004), rec(0x1000, 0x1010)]);

  // Each step as the flows take it; after every step the records equal those of the same steps on
  // record objects.
  type Step = (d: ParsedDump) => ParsedDump;
  const apply =
    (symbols: SymbolMap): Step =>
    (d) =>
      applySymbols(d, symbols);
  const attach =
    (...resolved: ResolvedAddress[]): Step =>
    (d) =>
      attachCallerFrames(d, resolved);
  it.each([
    { name: "symbols applied", steps: [apply(map)] },
    {
      name: "symbols, then caller lines (innermost, outermost, none)",
      steps: [
        apply(map),
        attach(
          frames(0x1010, { function: "inl", file: "inl.h", line: 4 }, { function: "main", file: "main.c", line: 42 }),
          frames(0x9004, { function: "x", file: null, line: 0 }, { function: "main", file: "main.c", line: 7 }),
          frames(0x2004, { function: "f" }),
        ),
      ],
    },
    {
      name: "caller lines resolved twice, the second without a location for one site",
      steps: [
        apply(map),
        attach(frames(0x1010, { file: "a.c", line: 1 }), frames(0x2004, { file: "b.c", line: 2 })),
        attach(frames(0x1010, { function: "g" }), frames(0x9004, { file: "c.c", line: 0 })),
      ],
    },
    { name: "caller lines without symbols", steps: [attach(frames(0x1010, { file: "a.c", line: 1 }))] },
    {
      name: "symbols of another file drop the earlier names and lines",
      steps: [apply(map), attach(frames(0x1010, { file: "a.c", line: 1 })), apply(other)],
    },
  ])("$name: the same records as objects would be", ({ steps }) => {
    let plain = decodedForm();
    let columns = compactDump(decodedForm());
    for (const step of steps) {
      plain = step(plain);
      columns = step(columns);
      expect(tableOf(columns)).not.toBeNull();
      expect(columns.records).toEqual(plain.records);
      expect(columns.records.map((r) => Object.keys(r))).toEqual(plain.records.map((r) => Object.keys(r)));
    }
    expect(distinctCallerSites(columns)).toEqual(distinctCallerSites(plain));
  });

  it("answers the same dump when nothing resolved, and names the records anew otherwise", () => {
    const columns = applySymbols(compactDump(decodedForm()), map);
    expect(attachCallerFrames(columns, [frames(0x1010)])).toBe(columns);
    const named = applySymbols(columns, map);
    expect(named).not.toBe(columns);
    expect(named.records[0]).not.toBe(columns.records[0]);
  });
});
