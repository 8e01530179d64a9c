// Writes any ParsedDump as a PROF-BIN version 5 file: 32-byte header without extended block or crash
// header, 48-byte records, and the CRC-32 trailer over everything before it (36 + 48 n bytes).
// Names, symbols and derived values are not part of the format and are not written; a value wider
// than its field keeps its low-order bits, except a total of 2^64 or more, which saturates.

import { crc32 } from "../crc32.ts";
import { HEADER, RECORD_V5, headerSizeOf, kBucketCount, kTrailerSize } from "./layout.ts";
import type { ParsedDump } from "../records.ts";

const kTwo32 = 4294967296;
const kTwo64 = kTwo32 * kTwo32;

/** Low 32 bits of a (possibly non-integer or negative) number, as the field stores it. */
function low32(value: number): number {
  return Number.isFinite(value) ? Math.trunc(value) >>> 0 : 0;
}

function low16(value: number): number {
  return low32(value) & 0xffff;
}

/** The file bytes of `dump` as PROF-BIN version 5. */
export function writeProfBinV5(dump: ParsedDump): Uint8Array {
  const records = dump.records;
  const n = records.length;
  const headerSize = headerSizeOf(5);
  const out = new Uint8Array(headerSize + RECORD_V5.size * n + kTrailerSize);
  const view = new DataView(out.buffer);
  const h = dump.header;
  out.set([0x50, 0x52, 0x4f, 0x46], 0);
  view.setUint16(HEADER.version, 5, true);
  view.setUint16(HEADER.recordCount, n & 0xffff, true);
  view.setUint32(HEADER.frequency, low32(h.frequency), true);
  view.setUint16(HEADER.droppedFunctions, low16(h.droppedFunctions), true);
  view.setUint16(HEADER.stackOverflows, low16(h.stackOverflows), true);
  view.setUint16(HEADER.unmatchedExits, low16(h.unmatchedExits), true);
  view.setUint16(HEADER.staleFrames, low16(h.staleFrames), true);
  view.setUint16(HEADER.contextOverflows, low16(h.contextOverflows), true);
  out[HEADER.timeMode] = low32(h.timeMode) & 0xff;
  out[HEADER.headerFlags] = 0;
  view.setUint16(HEADER.probeOverhead, low16(h.probeOverhead), true);
  view.setUint16(HEADER.nestedOverhead, low16(h.nestedOverhead), true);
  view.setUint32(HEADER.sessionId, low32(h.sessionId), true);
  let at = headerSize;
  for (const r of records) {
    view.setUint32(at + RECORD_V5.fnAddress, low32(r.fnAddress), true);
    view.setUint32(at + RECORD_V5.callerSite, low32(r.callerSite), true);
    view.setUint32(at + RECORD_V5.callCount, low32(r.callCount), true);
    // Bytes 12..15 are reserved and stay 0.
    const total = Number.isFinite(r.totalCycles) ? Math.round(r.totalCycles) : 0;
    if (total >= kTwo64) {
      // A double of 2^64 or more is how a total near the u64 maximum reads back (the nearest double
      // above 2^64 - 2048 is 2^64); writing its low bits would turn it into 0, so it saturates.
      view.setUint32(at + RECORD_V5.totalCycles, 0xffffffff, true);
      view.setUint32(at + RECORD_V5.totalCycles + 4, 0xffffffff, true);
    } else {
      // Low 64 bits of the rounded total, from its two's complement 32-bit halves.
      const high = Math.floor(total / kTwo32);
      view.setUint32(at + RECORD_V5.totalCycles, (total - high * kTwo32) >>> 0, true);
      view.setUint32(at + RECORD_V5.totalCycles + 4, high >>> 0, true);
    }
    view.setUint32(at + RECORD_V5.minCycles, low32(r.minCycles), true);
    view.setUint32(at + RECORD_V5.maxCycles, low32(r.maxCycles), true);
    for (let b = 0; b < kBucketCount; b++)
      view.setUint16(at + RECORD_V5.buckets + 2 * b, low16(r.buckets[b] ?? 0), true);
    at += RECORD_V5.size;
  }
  view.setUint32(at, crc32(out, 0, at), true);
  return out;
}
