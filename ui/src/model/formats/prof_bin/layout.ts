// PROF-BIN byte layout, every field unsigned little-endian. The reader, the v5 writer and the
// packet cutter take their sizes and offsets from here.
//   [CRSH header 20][PROF header 16/24/28/32][extended block 96, v5 flag bit 0][records][trailer u32]

/** The optional crash header that wraps a dump. */
export const CRSH = {
  size: 20,
  reasonCode: 6, // u16
  timestamp: 8, // u32
  payloadLen: 12, // u32
  headerCrc32: 16, // u32, CRC-32 of bytes 0..15
} as const;

/** The PROF header; a field exists from the version named beside it. */
export const HEADER = {
  version: 4, // u16
  recordCount: 6, // u16
  frequency: 8, // u32
  droppedFunctions: 12, // u16
  stackOverflows: 14, // u16
  unmatchedExits: 16, // u16, v3
  staleFrames: 18, // u16, v3
  contextOverflows: 20, // u16, v3
  timeMode: 22, // u8, v3
  headerFlags: 23, // u8, v3
  probeOverhead: 24, // u16, v4
  nestedOverhead: 26, // u16, v4
  sessionId: 28, // u32, v5
} as const;

/** Header size by protocol version (2 to 5). */
export function headerSizeOf(version: number): number {
  return version === 2 ? 16 : version === 3 ? 24 : version === 4 ? 28 : 32;
}

/** The 96-byte extended block after a v5 header whose flag bit 0 is set. */
export const EXTENDED = {
  size: 96,
  targetUuid: 0, // 16 bytes
  elfChecksum: 16, // u32
  buildTimestamp: 20, // u32
  gitCommit: 24, // 40 bytes, windows-1252, NUL-padded
  compilerFlags: 64, // 32 bytes, windows-1252, NUL-padded
} as const;

/** A version 5 record: 48 bytes. Bytes 12..15 are reserved. */
export const RECORD_V5 = {
  size: 48,
  fnAddress: 0, // u32
  callerSite: 4, // u32
  callCount: 8, // u32
  totalCycles: 16, // u64
  minCycles: 24, // u32
  maxCycles: 28, // u32
  buckets: 32, // 8 x u16
} as const;

/** A record before version 5: 24 bytes, no caller site or buckets. */
export const RECORD_V2 = {
  size: 24,
  fnAddress: 0, // u32
  callCount: 4, // u32
  totalCycles: 8, // u64
  minCycles: 16, // u32
  maxCycles: 20, // u32
} as const;

export const kBucketCount = 8;
export const kTrailerSize = 4;

export function recordSizeOf(version: number): number {
  return version === 5 ? RECORD_V5.size : RECORD_V2.size;
}
