// Writes any ParsedDump as a PROF-BIN version 5 file: 32-byte header without extended block or crash
// header, 48-byte records, and the CRC-32 trailer over everything before it (36 + 48 n bytes).
// Names, symbols and derived values are not part of the format and are not written; a value wider
// than its field keeps its low-order bits.

import { crc32 } from "./crc32.ts";
import type { ParsedDump } from "./records.ts";

const kTwo32 = 4294967296;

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
  const out = new Uint8Array(36 + 48 * n);
  const view = new DataView(out.buffer);
  const h = dump.header;
  out.set([0x50, 0x52, 0x4f, 0x46], 0);
  view.setUint16(4, 5, true);
  view.setUint16(6, n & 0xffff, true);
  view.setUint32(8, low32(h.frequency), true);
  view.setUint16(12, low16(h.droppedFunctions), true);
  view.setUint16(14, low16(h.stackOverflows), true);
  view.setUint16(16, low16(h.unmatchedExits), true);
  view.setUint16(18, low16(h.staleFrames), true);
  view.setUint16(20, low16(h.contextOverflows), true);
  out[22] = low32(h.timeMode) & 0xff;
  out[23] = 0;
  view.setUint16(24, low16(h.probeOverhead), true);
  view.setUint16(26, low16(h.nestedOverhead), true);
  view.setUint32(28, low32(h.sessionId), true);
  let at = 32;
  for (const r of records) {
    view.setUint32(at, low32(r.fnAddress), true);
    view.setUint32(at + 4, low32(r.callerSite), true);
    view.setUint32(at + 8, low32(r.callCount), true);
    // at + 12: four bytes no reader interprets, left 0.
    const total = Number.isFinite(r.totalCycles) ? Math.round(r.totalCycles) : 0;
    // Low 64 bits of the rounded total, from its two's complement 32-bit halves.
    const high = Math.floor(total / kTwo32);
    view.setUint32(at + 16, (total - high * kTwo32) >>> 0, true);
    view.setUint32(at + 20, high >>> 0, true);
    view.setUint32(at + 24, low32(r.minCycles), true);
    view.setUint32(at + 28, low32(r.maxCycles), true);
    for (let b = 0; b < 8; b++) view.setUint16(at + 32 + 2 * b, low16(r.buckets[b] ?? 0), true);
    at += 48;
  }
  view.setUint32(at, crc32(out, 0, at), true);
  return out;
}
