// The page's own PROF-BIN reader (versions 2 to 5, optional 20-byte CRSH crash header, strict or
// salvage mode), used where the back end is not available. Layout, all fields unsigned
// little-endian:
//   [CRSH header 20][PROF header 16/24/28/32][extended block 96, v5 flag bit 0][records][trailer u32]
// Records are 48 bytes in version 5 and 24 bytes before; the trailer is the CRC-32 of every payload
// byte before it. Error texts are the page's own wording and are shown to the user verbatim.

import { crc32 } from "./crc32.ts";
import { estimatePercentile, estimateSigma } from "./estimators.ts";
import { fail, ok } from "./records.ts";
import type { CrashDumpInfo, ExtendedMetadata, MetricRecord, ParsedDump, ProfilerHeader, Result } from "./records.ts";
import { decodeWindows1252Field } from "./text_decode.ts";

export const kInvalidMagicText = 'Invalid magic signature (expected b"PROF")';
export const kTooSmallText = "Dump file is smaller than minimum binary packet size";
export const kExtendedTruncatedText = "Dump file is truncated inside extended metadata block";

const kCrshSize = 20;
const kExtendedSize = 96;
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

function startsWith(bytes: Uint8Array, at: number, magic: string): boolean {
  for (let i = 0; i < magic.length; i++) if (bytes[at + i] !== magic.charCodeAt(i)) return false;
  return true;
}

function hexUpper(value: number): string {
  return (value >>> 0).toString(16).toUpperCase();
}

function headerSizeOf(version: number): number {
  return version === 2 ? 16 : version === 3 ? 24 : version === 4 ? 28 : 32;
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
  if (n >= kCrshSize && startsWith(input, 0, "CRSH")) {
    const view = new DataView(input.buffer, input.byteOffset, n);
    const stored = view.getUint32(16, true);
    if (!salvage) {
      const computed = crc32(input, 0, 16);
      if (computed !== stored) {
        return fail(`CRSH header CRC-32 mismatch: calculated 0x${hexUpper(computed)}, expected 0x${hexUpper(stored)}`);
      }
    }
    const payloadLen = view.getUint32(12, true);
    crashInfo = {
      reasonCode: view.getUint16(6, true),
      reasonName: reasonName(view.getUint16(6, true)),
      timestamp: view.getUint32(8, true),
      payloadLen,
      headerCrc32: stored,
    };
    payload = input.subarray(kCrshSize, kCrshSize + Math.min(payloadLen, n - kCrshSize));
  } else if (n >= kCrshSize && !startsWith(input, 0, "PROF")) {
    return fail(kInvalidMagicText);
  }

  const size = payload.length;
  if (size < 6) return fail(kTooSmallText);
  if (!startsWith(payload, 0, "PROF")) return fail(kInvalidMagicText);
  const view = new DataView(payload.buffer, payload.byteOffset, size);
  const version = view.getUint16(4, true);
  if (version < 2 || version > 5) return fail(`Unsupported PROF-BIN protocol version: ${version}`);
  const base = headerSizeOf(version);
  if (size < base + 4) return fail(kTooSmallText);

  const v3 = version >= 3;
  const v4 = version >= 4;
  const timeMode = v3 ? (payload[22] as number) : 0;
  const headerFlags = v3 ? (payload[23] as number) : 0;
  let extMetadata: ExtendedMetadata | undefined;
  let headerSize = base;
  if (version === 5 && (headerFlags & 1) !== 0) {
    if (size < base + kExtendedSize + 4) return fail(kExtendedTruncatedText);
    extMetadata = {
      targetUuid: readUuid(payload, base),
      elfChecksum: view.getUint32(base + 16, true),
      buildTimestamp: view.getUint32(base + 20, true),
      gitCommit: decodeWindows1252Field(payload, base + 24, base + 64),
      compilerFlags: decodeWindows1252Field(payload, base + 64, base + 96),
    };
    headerSize = base + kExtendedSize;
  }
  const header: ProfilerHeader = {
    version,
    recordCount: view.getUint16(6, true),
    frequency: view.getUint32(8, true),
    droppedFunctions: view.getUint16(12, true),
    stackOverflows: view.getUint16(14, true),
    unmatchedExits: v3 ? view.getUint16(16, true) : 0,
    staleFrames: v3 ? view.getUint16(18, true) : 0,
    contextOverflows: v3 ? view.getUint16(20, true) : 0,
    timeMode,
    timeModeName: timeModeName(timeMode),
    headerFlags,
    headerSize,
    probeOverhead: v4 ? view.getUint16(24, true) : 0,
    nestedOverhead: v4 ? view.getUint16(26, true) : 0,
    sessionId: version === 5 ? view.getUint32(28, true) : 0,
  };
  if (extMetadata) header.extMetadata = extMetadata;
  if (crashInfo) header.crashInfo = crashInfo;

  const recordSize = version === 5 ? 48 : 24;
  let count = header.recordCount;
  const need = headerSize + recordSize * count + 4;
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
      const buckets = [
        view.getUint16(at + 32, true),
        view.getUint16(at + 34, true),
        view.getUint16(at + 36, true),
        view.getUint16(at + 38, true),
        view.getUint16(at + 40, true),
        view.getUint16(at + 42, true),
        view.getUint16(at + 44, true),
        view.getUint16(at + 46, true),
      ];
      records[i] = makeRecord(
        view.getUint32(at, true),
        view.getUint32(at + 4, true),
        view.getUint32(at + 8, true),
        view.getUint32(at + 16, true) + view.getUint32(at + 20, true) * 4294967296,
        view.getUint32(at + 24, true),
        view.getUint32(at + 28, true),
        buckets,
      );
    } else {
      records[i] = makeRecord(
        view.getUint32(at, true),
        0,
        view.getUint32(at + 4, true),
        view.getUint32(at + 8, true) + view.getUint32(at + 12, true) * 4294967296,
        view.getUint32(at + 16, true),
        view.getUint32(at + 20, true),
        [0, 0, 0, 0, 0, 0, 0, 0],
      );
    }
  }

  // A cut record area has no trailer: the bytes after the last whole record belong to the record
  // that did not fit, so they are not reported as a stored CRC.
  const t = headerSize + recordSize * count;
  let trailerCrc32 = 0;
  let crcValid = false;
  if (!cut && t + 4 <= size) {
    trailerCrc32 = view.getUint32(t, true);
    const computed = crc32(payload, 0, t);
    crcValid = computed === trailerCrc32;
    if (!crcValid && !salvage) {
      return fail(`CRC-32 checksum mismatch: calculated 0x${hexUpper(computed)}, expected 0x${hexUpper(trailerCrc32)}`);
    }
  }
  return ok({ header, records, trailerCrc32, crcValid });
}
