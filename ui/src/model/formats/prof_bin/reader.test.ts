import fc from "fast-check";
import { describe, expect, it } from "vitest";

import { crc32 } from "../crc32.ts";
import { parseDumpFallback } from "./reader.ts";
import type { ParsedDump } from "../records.ts";
import { Bytes, buildDump, dumpWithoutTrailer, wrapCrsh } from "../../testing/bytes.ts";

function parsed(bytes: Uint8Array, salvage = false): ParsedDump {
  const result = parseDumpFallback(bytes, salvage);
  if (!result.ok) throw new Error(result.error);
  return result.value;
}

const fiveRecords = [1, 2, 3, 4, 5].map((i) => ({ fn: 0x08000000 + 16 * i, buckets: [4, 6] }));

describe("parseDumpFallback refusals", () => {
  it.each([
    {
      name: "5 bytes",
      bytes: new Bytes().text("PROF").u8(5).build(),
      salvage: true,
      error: "Dump file is smaller than minimum binary packet size",
    },
    // A version 3 header (24 bytes) with no room for the trailer.
    {
      name: "v3 header without trailer",
      bytes: dumpWithoutTrailer({ version: 3 }).build(),
      salvage: true,
      error: "Dump file is smaller than minimum binary packet size",
    },
    {
      name: "version 1",
      bytes: new Bytes().text("PROF").u16(1).u16(0).u32(0).u32(0).u32(0).build(),
      salvage: true,
      error: "Unsupported PROF-BIN protocol version: 1",
    },
    // 20 bytes that start with neither CRSH nor PROF.
    {
      name: "foreign 20 bytes",
      bytes: new Bytes().text("ELF!", 20).build(),
      salvage: true,
      error: 'Invalid magic signature (expected b"PROF")',
    },
    // Only 19 bytes: too short to be unwrapped as a crash header.
    {
      name: "CRSH of 19 bytes",
      bytes: new Bytes().text("CRSH", 19).build(),
      salvage: false,
      error: 'Invalid magic signature (expected b"PROF")',
    },
    // Flag bit 0 announces the 96-byte block, but the buffer ends one byte short of header + 100.
    {
      name: "extended block one byte short",
      bytes: buildDump({ flags: 1 }).subarray(0, 131),
      salvage: true,
      error: "Dump file is truncated inside extended metadata block",
    },
    // Declares 5 records, holds 2 and no trailer.
    {
      name: "record area short",
      bytes: dumpWithoutTrailer({ declared: 5, records: fiveRecords.slice(0, 2) }).build(),
      salvage: false,
      error: "Truncated binary dump: expected 276 bytes, got 128 bytes",
    },
    // The crash header's stored CRC is wrong.
    {
      name: "CRSH header CRC",
      bytes: wrapCrsh(buildDump({}), 1, 36, 0x0badc0de),
      salvage: false,
      error: /^CRSH header CRC-32 mismatch: calculated 0x[0-9A-F]+, expected 0xBADC0DE$/,
    },
  ])("$name", ({ bytes, salvage, error }) => {
    const result = parseDumpFallback(bytes, salvage);
    expect(result.ok).toBe(false);
    if (!result.ok)
      expect(result.error).toMatch(
        typeof error === "string" ? new RegExp(`^${error.replace(/[()[\]{}.*+?^$|\\]/g, "\\$&")}$`) : error,
      );
  });

  it("writes CRC values in a mismatch text without leading zeros", () => {
    // Vary the session id until the computed trailer CRC has a leading zero digit, then store 0x1234.
    for (let session = 0; ; session++) {
      const body = dumpWithoutTrailer({ sessionId: session }).build();
      const computed = crc32(body);
      if (computed >= 0x10000000) continue;
      const result = parseDumpFallback(new Bytes().bytes(body).u32(0x1234).build());
      expect(result).toEqual({
        ok: false,
        error: `CRC-32 checksum mismatch: calculated 0x${computed.toString(16).toUpperCase()}, expected 0x1234`,
      });
      expect(computed.toString(16).length).toBeLessThan(8);
      return;
    }
  });
});

describe("parseDumpFallback results", () => {
  it("version 2 with one record", () => {
    const dump = parsed(buildDump({ version: 2, records: [{ fn: 28, buckets: [4, 6], min: 7, max: 90 }] }));
    expect(dump.header).toMatchObject({
      version: 2,
      headerSize: 16,
      timeModeName: "wall",
      sessionId: 0,
      unmatchedExits: 0,
    });
    expect(dump.records[0]).toMatchObject({
      functionName: "0x0000001C",
      callerSite: 0,
      callerName: "<root>",
      sourceLocation: "??:0",
      buckets: [0, 0, 0, 0, 0, 0, 0, 0],
      p50Cycles: 7,
      p99Cycles: 7,
      stddevCycles: 0,
      avgCycles: 20,
    });
    expect(dump.crcValid).toBe(true);
  });

  it("version 5 with the extended block", () => {
    const bytes = buildDump({
      flags: 1,
      ext: {
        uuid: [0xab, 1, 2],
        elfChecksum: 0xdeadbeef,
        gitCommit: [0x61, 0xe9, 0x80],
        compilerFlags: Array(32).fill(0x4f),
      },
      records: [
        { fn: 0x100, buckets: [4, 6], caller: 0x0800_0411 },
        { fn: 0x200, buckets: [4, 6] },
      ],
    });
    expect(bytes.length).toBe(228);
    const dump = parsed(bytes);
    expect(dump.header.headerSize).toBe(128);
    expect(dump.header.extMetadata).toEqual({
      targetUuid: "AB0102" + "0".repeat(26),
      elfChecksum: 0xdeadbeef,
      buildTimestamp: 0,
      gitCommit: "aé€", // windows-1252: 0xE9 is é, 0x80 is the euro sign
      compilerFlags: "O".repeat(32), // no zero byte: all 32 bytes
    });
    expect(dump.records[0]?.callerName).toBe("0x08000411");
  });

  it.each([
    { name: "v3 flag bit 0 has no block", version: 3, headerSize: 24 },
    { name: "v4 flag bit 0 has no block", version: 4, headerSize: 28 },
  ])("$name", ({ version, headerSize }) => {
    const dump = parsed(buildDump({ version, flags: 1, timeMode: 2, records: [{ fn: 0x40, buckets: [4, 6] }] }));
    expect(dump.header).toMatchObject({ headerSize, timeModeName: "unknown(2)", headerFlags: 1 });
    expect(dump.header.extMetadata ?? null).toBeNull();
    expect(dump.records).toHaveLength(1);
  });

  it("unwraps a crash header and ignores bytes past its payload length", () => {
    const payload = buildDump({ records: [{ fn: 0x40, buckets: [4, 6] }] });
    const bytes = new Bytes().bytes(wrapCrsh(payload, 7)).text("junk").build();
    const dump = parsed(bytes);
    expect(dump.header.crashInfo).toMatchObject({
      reasonCode: 7,
      reasonName: "UNKNOWN(7)",
      payloadLen: payload.length,
    });
    expect(dump.crcValid).toBe(true);
  });

  it("salvage skips a wrong crash-header CRC and keeps the stored value", () => {
    const dump = parsed(wrapCrsh(buildDump({}), 2, 36, 0x0badc0de), true);
    expect(dump.header.crashInfo).toMatchObject({ reasonName: "WATCHDOG", headerCrc32: 0x0badc0de });
  });

  it.each([
    // 10 declared, room for 7 and a few bytes of the 8th: the cut record area has no trailer.
    { name: "cut in the records", declared: 10, held: 7, extra: [1, 2, 3, 4, 5], records: 7, trailer: 0 },
    {
      name: "cut in the third of five",
      declared: 5,
      held: 2,
      extra: [9, 9, 9, 9, 9, 9, 9, 9, 9, 9],
      records: 2,
      trailer: 0,
    },
    // All records fit, the trailer is 2 bytes short.
    { name: "trailer short", declared: 2, held: 2, extra: [1, 2], records: 2, trailer: 0 },
  ])("salvage: $name", ({ declared, held, extra, records, trailer }) => {
    const recs = Array.from({ length: held }, (_, i) => ({ fn: 0x100 + 4 * i, buckets: [4, 6] }));
    const bytes = dumpWithoutTrailer({ declared, records: recs })
      .u8(...extra)
      .build();
    const dump = parsed(bytes, true);
    expect(dump.records).toHaveLength(records);
    expect(dump.header.recordCount).toBe(declared);
    expect(dump.trailerCrc32).toBe(trailer);
    expect(dump.crcValid).toBe(false);
  });

  it("call count 0 and an inverted range", () => {
    const dump = parsed(buildDump({ records: [{ fn: 0x40, buckets: [4, 6], calls: 0, min: 50, max: 10, total: 0 }] }));
    expect(dump.records[0]).toMatchObject({ avgCycles: 0, jitterCycles: 0 });
  });
});

describe("parseDumpFallback on random input", () => {
  it("answers a result or a known refusal, never throws", () => {
    const known =
      /^(Invalid magic|Dump file is|Unsupported PROF-BIN protocol version|Truncated binary dump|CRC-32 checksum mismatch|CRSH header CRC-32 mismatch)/;
    const prefixes = [[], [0x50, 0x52, 0x4f, 0x46], [0x43, 0x52, 0x53, 0x48]];
    fc.assert(
      fc.property(
        fc.constantFrom(...prefixes),
        fc.integer({ min: 0, max: 7 }),
        fc.uint8Array({ maxLength: 600 }),
        fc.boolean(),
        (prefix, version, rest, salvage) => {
          const bytes = new Bytes()
            .u8(...prefix)
            .u16(version)
            .bytes(rest)
            .build();
          const result = parseDumpFallback(bytes, salvage);
          if (!result.ok) {
            expect(result.error).toMatch(known);
            return;
          }
          for (const r of result.value.records) {
            expect(r.p50Cycles).toBeGreaterThanOrEqual(Math.min(r.minCycles, r.maxCycles));
            expect(Number.isFinite(r.totalCycles)).toBe(true);
          }
        },
      ),
      { numRuns: 500 },
    );
  });
});
