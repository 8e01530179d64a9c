import fc from "fast-check";
import { describe, expect, it } from "vitest";

import { makeRecord, parseDumpFallback } from "./reader.ts";
import { writeProfBinV5 } from "./writer.ts";
import type { ParsedDump } from "../records.ts";
import { buildDump } from "../../testing/bytes.ts";

function read(bytes: Uint8Array): ParsedDump {
  const result = parseDumpFallback(bytes);
  if (!result.ok) throw new Error(result.error);
  return result.value;
}

const u32 = fc.nat(0xffffffff);
const u16 = fc.nat(0xffff);
const record = fc
  .record({
    fn: u32,
    caller: u32,
    calls: u32,
    total: fc.nat(Number.MAX_SAFE_INTEGER),
    min: u32,
    max: u32,
    buckets: fc.array(u16, { minLength: 8, maxLength: 8 }),
  })
  .map((r) => makeRecord(r.fn, r.caller, r.calls, r.total, r.min, r.max, r.buckets));

const dump = fc
  .record({
    records: fc.array(record, { maxLength: 12 }),
    frequency: u32,
    counters: fc.array(u16, { minLength: 7, maxLength: 7 }),
    timeMode: fc.nat(255),
    sessionId: u32,
    declared: u16,
  })
  .map(({ records, frequency, counters, timeMode, sessionId, declared }): ParsedDump => {
    const [a, b, c, d, e, f, g] = counters as [number, number, number, number, number, number, number];
    return {
      header: {
        version: 3,
        recordCount: declared,
        frequency,
        droppedFunctions: a,
        stackOverflows: b,
        unmatchedExits: c,
        staleFrames: d,
        contextOverflows: e,
        timeMode,
        timeModeName: "",
        headerFlags: 1,
        headerSize: 24,
        probeOverhead: f,
        nestedOverhead: g,
        sessionId,
        extMetadata: { targetUuid: "", elfChecksum: 1, buildTimestamp: 2, gitCommit: "x", compilerFlags: "y" },
      },
      records,
      trailerCrc32: 0,
      crcValid: false,
    };
  });

describe("writeProfBinV5", () => {
  it("reads back the same header counters and records", () => {
    fc.assert(
      fc.property(dump, (original) => {
        const bytes = writeProfBinV5(original);
        expect(bytes.length).toBe(36 + 48 * original.records.length);
        const back = read(bytes);
        expect(back.records).toEqual(original.records);
        expect(back.crcValid).toBe(true);
        const { version, recordCount, headerFlags, headerSize, timeModeName, extMetadata, ...counters } =
          original.header;
        void [version, recordCount, headerFlags, headerSize, timeModeName, extMetadata];
        expect(back.header).toMatchObject({
          ...counters,
          version: 5,
          headerFlags: 0,
          headerSize: 32,
          recordCount: original.records.length,
        });
        expect(back.header.extMetadata ?? null).toBeNull();
      }),
      { numRuns: 200 },
    );
  });

  it("writes a version 3 dump as version 5 with root callers and empty histograms", () => {
    const v3 = read(buildDump({ version: 3, records: [{ fn: 0x40, calls: 3, total: 300, min: 90, max: 110 }] }));
    const back = read(writeProfBinV5(v3));
    expect(back.header.version).toBe(5);
    expect(back.records[0]).toMatchObject({
      callerSite: 0,
      buckets: [0, 0, 0, 0, 0, 0, 0, 0],
      callCount: 3,
      totalCycles: 300,
      minCycles: 90,
      maxCycles: 110,
    });
  });

  it("writes the number of records held, not the declared count", () => {
    const salvaged = read(buildDump({ records: [{ fn: 0x40, calls: 1, total: 1, min: 1, max: 1 }] }));
    salvaged.header.recordCount = 10;
    const bytes = writeProfBinV5(salvaged);
    expect(bytes[6]).toBe(1);
    expect(bytes[7]).toBe(0);
  });

  it.each([
    // Values wider than their field keep their low-order bits; a fractional total is rounded.
    { name: "call count above 32 bits", field: { callCount: 2 ** 32 + 5 }, want: { callCount: 5 } },
    {
      name: "bucket above 16 bits",
      field: { buckets: [0x10003, 0, 0, 0, 0, 0, 0, 0] },
      want: { buckets: [3, 0, 0, 0, 0, 0, 0, 0] },
    },
    { name: "missing buckets", field: { buckets: [7] }, want: { buckets: [7, 0, 0, 0, 0, 0, 0, 0] } },
    { name: "fractional total", field: { totalCycles: 1234.5 }, want: { totalCycles: 1235 } },
    { name: "total above 32 bits", field: { totalCycles: 2 ** 40 + 17 }, want: { totalCycles: 2 ** 40 + 17 } },
    // The u64 maximum reads back as the double 2^64; its low 64 bits would be 0.
    { name: "total read as 2^64 stays the maximum", field: { totalCycles: 2 ** 64 }, want: { totalCycles: 2 ** 64 } },
  ])("$name", ({ field, want }) => {
    const base = read(buildDump({ records: [{ fn: 0x40, calls: 1, total: 1, min: 1, max: 1 }] }));
    const changed: ParsedDump = { ...base, records: [{ ...(base.records[0] as ParsedDump["records"][0]), ...field }] };
    expect(read(writeProfBinV5(changed)).records[0]).toMatchObject(want);
  });
});
