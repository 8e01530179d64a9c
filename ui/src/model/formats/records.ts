// The records the decoders produce, with the JSON keys the back end answers. 64-bit counters
// (`totalCycles`, `timestampTicks`) are plain numbers: exact up to 2^53, the precision at which the
// back end's values reach the page anyway.

import type { ElfIdentity } from "../symbols/elf_identity.ts";

/** The crash header that may wrap a dump. */
export interface CrashDumpInfo {
  reasonCode: number;
  reasonName: string;
  timestamp: number;
  /** The stored payload length, even when fewer bytes followed. */
  payloadLen: number;
  /** The stored header CRC, not the computed one. */
  headerCrc32: number;
}

/** The 96-byte block after a version 5 header with flag bit 0. */
export interface ExtendedMetadata {
  /** 32 upper-case hex digits, two per byte in stored order. */
  targetUuid: string;
  elfChecksum: number;
  buildTimestamp: number;
  gitCommit: string;
  compilerFlags: string;
}

export interface ProfilerHeader {
  version: number;
  /** The declared count; may differ from the records returned in salvage mode. */
  recordCount: number;
  frequency: number;
  droppedFunctions: number;
  stackOverflows: number;
  unmatchedExits: number;
  staleFrames: number;
  contextOverflows: number;
  timeMode: number;
  timeModeName: string;
  headerFlags: number;
  /** Offset of the first record in the payload (header plus 96 with the extended block). */
  headerSize: number;
  probeOverhead: number;
  nestedOverhead: number;
  sessionId: number;
  /** Absent or null when the dump has no extended block; users treat both alike. */
  extMetadata?: ExtendedMetadata | null;
  /** Absent or null when the dump has no crash header; users treat both alike. */
  crashInfo?: CrashDumpInfo | null;
}

/** One inlined source frame at a caller site, as the back end resolves it. */
export interface SourceFrame {
  function?: string | null;
  file?: string | null;
  line?: number | null;
  [extra: string]: unknown;
}

/** One caller edge. The optional members are added by the page, never by a decoder. */
export interface MetricRecord {
  fnAddress: number;
  callerSite: number;
  functionName: string;
  callerName: string;
  sourceLocation: string;
  callCount: number;
  totalCycles: number;
  minCycles: number;
  maxCycles: number;
  avgCycles: number;
  jitterCycles: number;
  stddevCycles: number;
  p50Cycles: number;
  p99Cycles: number;
  buckets: number[];
  demangledName?: string;
  callerSourceLocation?: string;
  callerInlineFrames?: SourceFrame[];
  budgetCycles?: number;
  slaBreaches?: number;
}

/** What was applied to a snapshot: the ELF (null for a map, nm or JSON file) and the symbol count. */
export interface SymbolInfo {
  identity: ElfIdentity | null;
  count: number;
}

/**
 * One snapshot. The optional members are facts the page records about it, never set by a decoder and
 * never written to a file; they are members of the value itself, so every copy of the snapshot
 * (`{ ...dump, records }`) carries them to whoever reads it next.
 */
export interface ParsedDump {
  header: ProfilerHeader;
  records: MetricRecord[];
  /** The trailer as stored; 0 when the dump had none (salvage mode only). */
  trailerCrc32: number;
  crcValid: boolean;
  /** The symbols that name the records; absent when none were applied. */
  symbolInfo?: SymbolInfo;
  /** Parsed, or derived from a snapshot parsed, with salvage mode on. */
  salvaged?: boolean;
}

/** One decoded event as a record (the JSON answer's shape); the page keeps events as columns. */
export interface StreamEvent {
  eventType: number;
  eventName: string;
  ctxId: number;
  deltaTicks: number;
  payload: number;
  /** Running timestamp after this event, in ticks from the start of the buffer. */
  timestampTicks: number;
}

/**
 * The events of a decoded stream as columns, one element per event in stream order. The event's
 * name is not stored: it is `eventTypeName(eventType)`.
 */
export interface StreamEventColumns {
  readonly length: number;
  readonly eventType: Uint8Array;
  readonly ctxId: Uint8Array;
  readonly deltaTicks: Uint16Array;
  readonly payload: Uint32Array;
  /** Running timestamps: exact up to 2^53, as every 64-bit count of the page. */
  readonly timestampTicks: Float64Array;
}

export interface StreamDecodeStats {
  framesReceived: number;
  framesValid: number;
  framesCrcError: number;
  droppedFrames: number;
  corruptBytesSkipped: number;
}

export interface DecodedStream {
  events: StreamEventColumns;
  stats: StreamDecodeStats;
  /** Set by the page, never by a decoder: decoded without checking the frames' CRCs. */
  crcUnchecked?: boolean;
}
