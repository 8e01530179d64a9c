// The page's own PROF-BIN reader (versions 2 to 5, optional 20-byte CRSH crash header, strict or
// salvage mode), used where the back end is not available. The byte layout is in layout.ts; the
// trailer is the CRC-32 of every payload byte before it. Error texts are the page's own wording and are shown to the user verbatim.

import { crc32 } from "../crc32.ts";
import {
  CRSH,
  EXTENDED,
  HEADER,
  RECORD_V2,
  RECORD_V5,
  headerSizeOf,
  kBucketCount,
  kTrailerSize,
  recordSizeOf,
} from "./layout.ts";
import { estimatePercentile, estimateSigma } from "../../analysis/estimators.ts";
import { fail, ok } from "../../base/result.ts";
import type { Result } from "../../base/result.ts";
import type { CrashDumpInfo, ExtendedMetadata, MetricRecord, ParsedDump, ProfilerHeader } from "../records.ts";
import { decodeWindows1252Field } from "../text_decode.ts";

export const kInvalidMagicText = 'Invalid magic signature (expected b"PROF")';
export const kTooSmallText = "Dump file is smaller than minimum binary packet size";
export const kExtendedTruncatedText = "Dump file is truncated inside extended metadata block";

const kReasonNames = ["NONE", "HARDFAULT", "WATCHDOG", "BROWNOUT", "ASSERT", "SLA_BREACH", "USER"];

const kHex = "0123456789ABCDEF";

// Character codes of the upper-case hex digits.
const kHexCodes = Array.from(kHex, (c) => c.charCodeAt(0));

/** "0x" and eight upper-case hex digits with leading zeros. */
export function hex8(value: number): string {
  const v = value >>> 0;
  const d = (shift: number): number => kHexCodes[(v >>> shift) & 15] as number;
  return String.fromCharCode(48, 120, d(28), d(24), d(20), d(16), d(12), d(8), d(4), d(0));
}

export function reasonName(code: number): string {
  return kReasonNames[code] ?? `UNKNOWN(${code})`;
}

export function timeModeName(mode: number): string {
  return mode === 0 ? "wall" : mode === 1 ? "active" : `unknown(${mode})`;
}

/** An unsigned 64-bit field as a number (exact up to 2^53). */
function readU64(view: DataView, at: number): number {
  return view.getUint32(at, true) + view.getUint32(at + 4, true) * 4294967296;
}

function startsWith(bytes: Uint8Array, at: number, magic: string): boolean {
  for (let i = 0; i < magic.length; i++) if (bytes[at + i] !== magic.charCodeAt(i)) return false;
  return true;
}

function hexUpper(value: number): string {
  return (value >>> 0).toString(16).toUpperCase();
}

function readUuid(bytes: Uint8Array, at: number): string {
  let out = "";
  for (let i = 0; i < 16; i++) {
    const b = bytes[at + i] as number;
    out += (kHex[b >> 4] as string) + (kHex[b & 15] as string);
  }
  return out;
}

/** A record with its derived values: placeholder names, average, jitter and the estimates. */
export function makeRecord(
  fnAddress: number,
  callerSite: number,
  callCount: number,
  totalCycles: number,
  minCycles: number,
  maxCycles: number,
  buckets: number[],
): MetricRecord {
  const avgCycles = callCount === 0 ? 0 : totalCycles / callCount;
  return {
    fnAddress,
    callerSite,
    functionName: hex8(fnAddress),
    callerName: callerSite === 0 ? "<root>" : hex8(callerSite),
    sourceLocation: "??:0",
    callCount,
    totalCycles,
    minCycles,
    maxCycles,
    avgCycles,
    jitterCycles: maxCycles >= minCycles ? maxCycles - minCycles : 0,
    stddevCycles: estimateSigma(buckets, minCycles, maxCycles, avgCycles),
    p50Cycles: estimatePercentile(buckets, minCycles, maxCycles, 50),
    p99Cycles: estimatePercentile(buckets, minCycles, maxCycles, 99),
    buckets,
  };
}

/**
 * Decodes one dump. Strict mode fails on any damage; salvage mode skips the crash-header CRC,
 * returns the whole records that fit and reports a missing or failed trailer as `crcValid` false.
 */
export function parseDumpFallback(input: Uint8Array, salvage = false): Result<ParsedDump> {
  const n = input.length;
  let payload = input;
  let crashInfo: CrashDumpInfo | undefined;
  if (n >= CRSH.size && startsWith(input, 0, "CRSH")) {
    const view = new DataView(input.buffer, input.byteOffset, n);
    const stored = view.getUint32(CRSH.headerCrc32, true);
    if (!salvage) {
      const computed = crc32(input, 0, CRSH.headerCrc32);
      if (computed !== stored) {
        return fail(`CRSH header CRC-32 mismatch: calculated 0x${hexUpper(computed)}, expected 0x${hexUpper(stored)}`);
      }
    }
    const payloadLen = view.getUint32(CRSH.payloadLen, true);
    crashInfo = {
      reasonCode: view.getUint16(CRSH.reasonCode, true),
      reasonName: reasonName(view.getUint16(CRSH.reasonCode, true)),
      timestamp: view.getUint32(CRSH.timestamp, true),
      payloadLen,
      headerCrc32: stored,
    };
    payload = input.subarray(CRSH.size, CRSH.size + Math.min(payloadLen, n - CRSH.size));
  } else if (n >= CRSH.size && !startsWith(input, 0, "PROF")) {
    return fail(kInvalidMagicText);
  }

  const size = payload.length;
  if (size < 6) return fail(kTooSmallText);
  if (!startsWith(payload, 0, "PROF")) return fail(kInvalidMagicText);
  const view = new DataView(payload.buffer, payload.byteOffset, size);
  const version = view.getUint16(HEADER.version, true);
  if (version < 2 || version > 5) return fail(`Unsupported PROF-BIN protocol version: ${version}`);
  const base = headerSizeOf(version);
  if (size < base + kTrailerSize) return fail(kTooSmallText);

  const v3 = version >= 3;
  const v4 = version >= 4;
  const timeMode = v3 ? (payload[HEADER.timeMode] as number) : 0;
  const headerFlags = v3 ? (payload[HEADER.headerFlags] as number) : 0;
  let extMetadata: ExtendedMetadata | undefined;
  let headerSize = base;
  if (version === 5 && (headerFlags & 1) !== 0) {
    if (size < base + EXTENDED.size + kTrailerSize) return fail(kExtendedTruncatedText);
    extMetadata = {
      targetUuid: readUuid(payload, base),
      elfChecksum: view.getUint32(base + EXTENDED.elfChecksum, true),
      buildTimestamp: view.getUint32(base + EXTENDED.buildTimestamp, true),
      gitCommit: decodeWindows1252Field(payload, base + EXTENDED.gitCommit, base + EXTENDED.compilerFlags),
      compilerFlags: decodeWindows1252Field(payload, base + EXTENDED.compilerFlags, base + EXTENDED.size),
    };
    headerSize = base + EXTENDED.size;
  }
  const header: ProfilerHeader = {
    version,
    recordCount: view.getUint16(HEADER.recordCount, true),
    frequency: view.getUint32(HEADER.frequency, true),
    droppedFunctions: view.getUint16(HEADER.droppedFunctions, true),
    stackOverflows: view.getUint16(HEADER.stackOverflows, true),
    unmatchedExits: v3 ? view.getUint16(HEADER.unmatchedExits, true) : 0,
    staleFrames: v3 ? view.getUint16(HEADER.staleFrames, true) : 0,
    contextOverflows: v3 ? view.getUint16(HEADER.contextOverflows, true) : 0,
    timeMode,
    timeModeName: timeModeName(timeMode),
    headerFlags,
    headerSize,
    probeOverhead: v4 ? view.getUint16(HEADER.probeOverhead, true) : 0,
    nestedOverhead: v4 ? view.getUint16(HEADER.nestedOverhead, true) : 0,
    sessionId: version === 5 ? view.getUint32(HEADER.sessionId, true) : 0,
  };
  if (extMetadata) header.extMetadata = extMetadata;
  if (crashInfo) header.crashInfo = crashInfo;

  const recordSize = recordSizeOf(version);
  let count = header.recordCount;
  const need = headerSize + recordSize * count + kTrailerSize;
  let cut = false;
  if (size < need) {
    if (!salvage) return fail(`Truncated binary dump: expected ${need} bytes, got ${size} bytes`);
    const fit = Math.floor((size - headerSize) / recordSize);
    if (fit < count) {
      count = fit;
      cut = true;
    }
  }

  const records: MetricRecord[] = new Array<MetricRecord>(count);
  let at = headerSize;
  for (let i = 0; i < count; i++, at += recordSize) {
    if (version === 5) {
      const buckets = new Array<number>(kBucketCount);
      for (let k = 0; k < kBucketCount; k++) buckets[k] = view.getUint16(at + RECORD_V5.buckets + 2 * k, true);
      records[i] = makeRecord(
        view.getUint32(at + RECORD_V5.fnAddress, true),
        view.getUint32(at + RECORD_V5.callerSite, true),
        view.getUint32(at + RECORD_V5.callCount, true),
        readU64(view, at + RECORD_V5.totalCycles),
        view.getUint32(at + RECORD_V5.minCycles, true),
        view.getUint32(at + RECORD_V5.maxCycles, true),
        buckets,
      );
    } else {
      records[i] = makeRecord(
        view.getUint32(at + RECORD_V2.fnAddress, true),
        0,
        view.getUint32(at + RECORD_V2.callCount, true),
        readU64(view, at + RECORD_V2.totalCycles),
        view.getUint32(at + RECORD_V2.minCycles, true),
        view.getUint32(at + RECORD_V2.maxCycles, true),
        new Array<number>(kBucketCount).fill(0),
      );
    }
  }

  // A cut record area has no trailer: the bytes after the last whole record belong to the record
  // that did not fit, so they are not reported as a stored CRC.
  const t = headerSize + recordSize * count;
  let trailerCrc32 = 0;
  let crcValid = false;
  if (!cut && t + kTrailerSize <= size) {
    trailerCrc32 = view.getUint32(t, true);
    const computed = crc32(payload, 0, t);
    crcValid = computed === trailerCrc32;
    if (!crcValid && !salvage) {
      return fail(`CRC-32 checksum mismatch: calculated 0x${hexUpper(computed)}, expected 0x${hexUpper(trailerCrc32)}`);
    }
  }
  return ok({ header, records, trailerCrc32, crcValid });
}
