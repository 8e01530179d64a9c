// A decoded dump from the back end's columnar answer (schema "DUMP", written by
// src/protocol/dump_columns.cc, whose header lists the columns): the same ParsedDump as its JSON
// answer, without parsing text, its records held as the answer's columns (record_table.ts). Records'
// placeholder names follow from their addresses, as the back end derives them.

import { ColumnCursor, readColumns } from "../../base/columns.ts";
import { fail, ok } from "../../base/result.ts";
import type { Result } from "../../base/result.ts";
import type { CrashDumpInfo, ExtendedMetadata, ParsedDump, ProfilerHeader } from "../records.ts";
import { RecordTable, tableDump } from "../record_table.ts";
import type { RecordColumns } from "../record_table.ts";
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

/** The records' columns of a "DUMP" answer, viewed in place (the totals converted to doubles). */
function recordColumns(c: ColumnCursor): RecordColumns {
  const fnAddress = c.u32("fnAddress");
  const columns: RecordColumns = {
    length: fnAddress.length,
    fnAddress,
    callerSite: c.u32("callerSite"),
    callCount: c.u32("callCount"),
    totalCycles: c.u64AsNumbers("totalCycles"),
    minCycles: c.u32("minCycles"),
    maxCycles: c.u32("maxCycles"),
    avgCycles: c.f64("avgCycles"),
    jitterCycles: c.u32("jitterCycles"),
    stddevCycles: c.u32("stddevCycles"),
    p50Cycles: c.u32("p50Cycles"),
    p99Cycles: c.u32("p99Cycles"),
    buckets: c.u16("buckets"),
  };
  c.sameLength(columns.length, ...kDumpRecordU32Columns, "totalCycles", "avgCycles");
  c.sameLength(columns.length * kBucketCount, "buckets");
  return columns;
}

/**
 * Reads a "DUMP" answer; refuses one that breaks the layout or lacks a column, with the reason. The
 * dump holds its records as the answer's columns (its buffer stays alive with it); they are made on
 * first read.
 */
export function readDumpColumns(bytes: Uint8Array): Result<ParsedDump> {
  const columns = readColumns(bytes, kDumpColumnsSchema);
  if (!columns.ok) return columns;
  const c = new ColumnCursor(columns.value);
  const head = header(c);
  const records = recordColumns(c);
  const trailerCrc32 = c.u32Scalar("trailerCrc32");
  const crcValid = c.u8("crcValid");
  if (crcValid.length !== 1) c.error ??= "columnar answer: crcValid is not a single value";
  if (c.error !== null) return fail(c.error);
  return ok(tableDump(new RecordTable(records, null), { header: head, trailerCrc32, crcValid: crcValid[0] === 1 }));
}
