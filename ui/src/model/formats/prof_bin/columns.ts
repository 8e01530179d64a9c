// A decoded dump from the back end's columnar answer (schema "DUMP", written by
// src/protocol/dump_columns.cc, whose header lists the columns): the same ParsedDump as its JSON
// answer, without parsing text. Records' placeholder names follow from their addresses, as the back
// end derives them.

import { ColumnCursor, readColumns } from "../../base/columns.ts";
import { fail, ok } from "../../base/result.ts";
import type { Result } from "../../base/result.ts";
import type { CrashDumpInfo, ExtendedMetadata, MetricRecord, ParsedDump, ProfilerHeader } from "../records.ts";
import { kBucketCount } from "./layout.ts";

export const kDumpColumnsSchema = "DUMP";

/** The records' u32 columns. */
export const kDumpRecordU32Columns = [
  "fnAddress",
  "callerSite",
  "callCount",
  "minCycles",
  "maxCycles",
  "jitterCycles",
  "stddevCycles",
  "p50Cycles",
  "p99Cycles",
] as const;

/** A scalar column that may be empty (an absent block): its value, or null. */
function optionalU32(c: ColumnCursor, name: string): number | null {
  const values = c.u32(name);
  return values.length === 1 ? (values[0] as number) : null;
}

function optionalText(c: ColumnCursor, name: string): string | null {
  const values = c.strings(name);
  return values.length === 1 ? (values[0] as string) : null;
}

function text(c: ColumnCursor, name: string): string {
  const value = optionalText(c, name);
  if (value === null) c.error ??= `columnar answer: ${name} is not a single value`;
  return value ?? "";
}

function extendedMetadata(c: ColumnCursor): ExtendedMetadata | null {
  const elfChecksum = optionalU32(c, "ext.elfChecksum");
  if (elfChecksum === null) {
    c.sameLength(0, "ext.targetUuid", "ext.buildTimestamp", "ext.gitCommit", "ext.compilerFlags");
    return null;
  }
  return {
    targetUuid: text(c, "ext.targetUuid"),
    elfChecksum,
    buildTimestamp: c.u32Scalar("ext.buildTimestamp"),
    gitCommit: text(c, "ext.gitCommit"),
    compilerFlags: text(c, "ext.compilerFlags"),
  };
}

function crashInfo(c: ColumnCursor): CrashDumpInfo | null {
  const reasonCode = optionalU32(c, "crash.reasonCode");
  if (reasonCode === null) {
    c.sameLength(0, "crash.reasonName", "crash.timestamp", "crash.payloadLen", "crash.headerCrc32");
    return null;
  }
  return {
    reasonCode,
    reasonName: text(c, "crash.reasonName"),
    timestamp: c.u32Scalar("crash.timestamp"),
    payloadLen: c.u32Scalar("crash.payloadLen"),
    headerCrc32: c.u32Scalar("crash.headerCrc32"),
  };
}

function header(c: ColumnCursor): ProfilerHeader {
  return {
    version: c.u32Scalar("version"),
    recordCount: c.u32Scalar("recordCount"),
    frequency: c.u32Scalar("frequency"),
    droppedFunctions: c.u32Scalar("droppedFunctions"),
    stackOverflows: c.u32Scalar("stackOverflows"),
    unmatchedExits: c.u32Scalar("unmatchedExits"),
    staleFrames: c.u32Scalar("staleFrames"),
    contextOverflows: c.u32Scalar("contextOverflows"),
    timeMode: c.u32Scalar("timeMode"),
    timeModeName: text(c, "timeModeName"),
    headerFlags: c.u32Scalar("headerFlags"),
    headerSize: c.u32Scalar("headerSize"),
    probeOverhead: c.u32Scalar("probeOverhead"),
    nestedOverhead: c.u32Scalar("nestedOverhead"),
    sessionId: c.u32Scalar("sessionId"),
    extMetadata: extendedMetadata(c),
    crashInfo: crashInfo(c),
  };
}

/** Builds the records of a "DUMP" answer into `out`, slice by slice. */
interface RecordFiller {
  readonly count: number;
  /** Builds records [from, to) into out[from..to). */
  fill(out: MetricRecord[], from: number, to: number): void;
}

function recordFiller(c: ColumnCursor): RecordFiller {
  const fnAddress = c.u32("fnAddress");
  const callerSite = c.u32("callerSite");
  const callCount = c.u32("callCount");
  const minCycles = c.u32("minCycles");
  const maxCycles = c.u32("maxCycles");
  const jitter = c.u32("jitterCycles");
  const stddev = c.u32("stddevCycles");
  const p50 = c.u32("p50Cycles");
  const p99 = c.u32("p99Cycles");
  const total = c.u64AsNumbers("totalCycles");
  const avg = c.f64("avgCycles");
  const buckets = c.u16("buckets");
  const n = fnAddress.length;
  c.sameLength(n, ...kDumpRecordU32Columns, "totalCycles", "avgCycles");
  c.sameLength(n * kBucketCount, "buckets");
  const fill = (out: MetricRecord[], from: number, to: number): void => {
    const functionNames = addressNames(fnAddress.subarray(from, to));
    const callerNames = addressNames(callerSite.subarray(from, to));
    for (let i = from; i < to; i++) {
      const b = i * kBucketCount;
      const caller = callerSite[i] as number;
      out[i] = {
        fnAddress: fnAddress[i] as number,
        callerSite: caller,
        functionName: functionNames[i - from] as string,
        callerName: caller === 0 ? "<root>" : (callerNames[i - from] as string),
        sourceLocation: "??:0",
        callCount: callCount[i] as number,
        totalCycles: total[i] as number,
        minCycles: minCycles[i] as number,
        maxCycles: maxCycles[i] as number,
        avgCycles: avg[i] as number,
        jitterCycles: jitter[i] as number,
        stddevCycles: stddev[i] as number,
        p50Cycles: p50[i] as number,
        p99Cycles: p99[i] as number,
        // Written out: a literal is many times faster than Array.from(subarray) in WebKit.
        buckets: [
          buckets[b] as number,
          buckets[b + 1] as number,
          buckets[b + 2] as number,
          buckets[b + 3] as number,
          buckets[b + 4] as number,
          buckets[b + 5] as number,
          buckets[b + 6] as number,
          buckets[b + 7] as number,
        ],
      };
    }
  };
  return { count: c.error === null ? n : 0, fill };
}

// The two upper-case hex digits of every byte value.
const kHexPairs = Array.from({ length: 256 }, (_, b) => b.toString(16).toUpperCase().padStart(2, "0"));

/**
 * hex8 of every address, joined from the hex pairs of its bytes: building each text from character
 * codes costs WebKit some 120 ms for 65,535 records, this about a third. (Cutting one long text
 * into slices is faster still, but WebKit then holds some 100 MB more.)
 */
function addressNames(addresses: Uint32Array): string[] {
  const n = addresses.length;
  const out = new Array<string>(n);
  for (let i = 0; i < n; i++) {
    const v = addresses[i] as number;
    out[i] =
      "0x" +
      (kHexPairs[v >>> 24] as string) +
      (kHexPairs[(v >>> 16) & 255] as string) +
      (kHexPairs[(v >>> 8) & 255] as string) +
      (kHexPairs[v & 255] as string);
  }
  return out;
}

/** A "DUMP" answer whose header is read and whose records are built on request. */
export interface DumpColumnsReading {
  /** The dump; its records are filled in by `fill`. */
  readonly dump: ParsedDump;
  readonly count: number;
  fill(from: number, to: number): void;
}

/** Checks a "DUMP" answer and reads its header; refuses one that breaks the layout or lacks a column. */
export function startDumpColumns(bytes: Uint8Array): Result<DumpColumnsReading> {
  const columns = readColumns(bytes, kDumpColumnsSchema);
  if (!columns.ok) return columns;
  const c = new ColumnCursor(columns.value);
  const head = header(c);
  const filler = recordFiller(c);
  const trailerCrc32 = c.u32Scalar("trailerCrc32");
  const crcValid = c.u8("crcValid");
  if (crcValid.length !== 1) c.error ??= "columnar answer: crcValid is not a single value";
  if (c.error !== null) return fail(c.error);
  const records = new Array<MetricRecord>(filler.count);
  return ok({
    dump: { header: head, records, trailerCrc32, crcValid: crcValid[0] === 1 },
    count: filler.count,
    fill: (from, to) => filler.fill(records, from, to),
  });
}

/** Reads a "DUMP" answer whole; refuses one that breaks the layout or lacks a column, with the reason. */
export function readDumpColumns(bytes: Uint8Array): Result<ParsedDump> {
  const reading = startDumpColumns(bytes);
  if (!reading.ok) return reading;
  reading.value.fill(0, reading.value.count);
  return ok(reading.value.dump);
}
