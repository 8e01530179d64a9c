// Records, headers and snapshots for the page's tests and measurements. Every field has a fixed,
// documented default, so a case states only the fields it is about.

import { hex8 } from "../formats/prof_bin/reader.ts";
import { eventColumnsOf } from "../formats/prof_stream/columns.ts";
import type {
  DecodedStream,
  ExtendedMetadata,
  MetricRecord,
  ParsedDump,
  ProfilerHeader,
  StreamDecodeStats,
  StreamEvent,
} from "../formats/records.ts";

export interface RecordSpec extends Partial<MetricRecord> {
  /** Shorthand for `functionName`. */
  fn?: string;
  /** Shorthand for `callerName`. */
  caller?: string;
}

/**
 * One caller edge. Defaults: address 0x08000100 called from the root under the placeholder names a
 * dump read without symbols has, 10 calls of 1,000 cycles in all, min/max 80/120, jitter 40,
 * deviation 12, p50/p99 100/119, every call in bucket 2. The average follows the stated total and
 * count unless it is stated too; the other statistics keep their defaults whatever else is stated.
 */
export function record(spec: RecordSpec = {}): MetricRecord {
  const { fn, caller, ...fields } = spec;
  const fnAddress = fields.fnAddress ?? 0x08000100;
  const callerSite = fields.callerSite ?? 0;
  const callCount = fields.callCount ?? 10;
  const totalCycles = fields.totalCycles ?? 1000;
  return {
    fnAddress,
    callerSite,
    functionName: fn ?? hex8(fnAddress),
    callerName: caller ?? (callerSite === 0 ? "<root>" : hex8(callerSite)),
    sourceLocation: "??:0",
    callCount,
    totalCycles,
    minCycles: 80,
    maxCycles: 120,
    avgCycles: callCount > 0 ? Math.round(totalCycles / callCount) : 0,
    jitterCycles: 40,
    stddevCycles: 12,
    p50Cycles: 100,
    p99Cycles: 119,
    buckets: [0, 0, 10, 0, 0, 0, 0, 0],
    ...fields,
  };
}

/** The extended block of a target that reports its identity and build. */
export function extMetadata(fields: Partial<ExtendedMetadata> = {}): ExtendedMetadata {
  return {
    targetUuid: "00112233445566778899AABBCCDDEEFF",
    elfChecksum: 0x1234abcd,
    buildTimestamp: 1700000000,
    gitCommit: "abc1234",
    compilerFlags: "-O2 -g",
    ...fields,
  };
}

/**
 * A healthy version 5 header at 168 MHz with no losses and session id 0. Flag bit 0 and the header
 * size follow `extMetadata`: set and 128 with the extended block, clear and 32 without.
 */
export function header(fields: Partial<ProfilerHeader> = {}): ProfilerHeader {
  const extended = fields.extMetadata !== undefined && fields.extMetadata !== null;
  return {
    version: 5,
    recordCount: 0,
    frequency: 168_000_000,
    droppedFunctions: 0,
    stackOverflows: 0,
    unmatchedExits: 0,
    staleFrames: 0,
    contextOverflows: 0,
    timeMode: 0,
    timeModeName: "wall",
    headerFlags: extended ? 1 : 0,
    headerSize: extended ? 128 : 32,
    probeOverhead: 0,
    nestedOverhead: 0,
    sessionId: 0,
    extMetadata: null,
    crashInfo: null,
    ...fields,
  };
}

/** Header counters that each hold another value, so a writer that mixes two fields up is caught. */
export const kDistinctCounters: Readonly<Partial<ProfilerHeader>> = {
  droppedFunctions: 1,
  stackOverflows: 2,
  unmatchedExits: 3,
  staleFrames: 4,
  contextOverflows: 5,
  probeOverhead: 6,
  nestedOverhead: 7,
  sessionId: 0x2a,
};

/** A decoded snapshot around `records`; the declared count is the number of records unless given. */
export function snapshot(records: MetricRecord[], fields: Partial<ProfilerHeader> = {}, crcValid = true): ParsedDump {
  return { header: header({ recordCount: records.length, ...fields }), records, trailerCrc32: 0, crcValid };
}

/** A snapshot that identifies its target, build and run (session 1, `extMetadata()`). */
export function identifiedSnapshot(
  records: MetricRecord[],
  fields: Partial<ProfilerHeader> = {},
  crcValid = true,
): ParsedDump {
  return snapshot(records, { sessionId: 1, extMetadata: extMetadata(), ...fields }, crcValid);
}

/** Decoder counters, all 0 unless given. */
export function streamStats(fields: Partial<StreamDecodeStats> = {}): StreamDecodeStats {
  return { framesReceived: 0, framesValid: 0, framesCrcError: 0, droppedFrames: 0, corruptBytesSkipped: 0, ...fields };
}

/** A decoded stream of `events` with clean counters unless given. */
export function decodedStream(
  events: readonly Omit<StreamEvent, "eventName">[] = [],
  stats: Partial<StreamDecodeStats> = {},
): DecodedStream {
  return { events: eventColumnsOf(events), stats: streamStats(stats) };
}

/** Names that break naive writers: markup, separators, quotes, formula leads, line breaks. */
export const kHostileNames: readonly string[] = [
  "std::vector<int>::push_back",
  "a|b||c",
  "back\\slash\\|pipe",
  "*bold* _em_ __strong__",
  "`code` [link](http://x) ![img](y)",
  "&amp; &lt;tag&gt; &#60;",
  "<img src=x onerror=alert(1)>",
  "<script>alert(1)</script>",
  "~~struck~~ Foo::~Foo()",
  '=HYPERLINK("http://x","y")',
  "+1,2",
  '"quoted", name',
  "line\r\nbreak",
];

const kMaxU64 = 18446744073709551615n;

/**
 * The totals of one function's edges beyond 2^53, largest first, as the page holds them (doubles),
 * with the exact values an export writes for each edge and for their sum (unsigned 64-bit,
 * saturated).
 */
export const kLargeTotalCases: readonly { name: string; totals: number[]; written: bigint[]; sum: bigint }[] = [
  {
    name: "small totals after a huge one",
    totals: [2 ** 60, 3, 2, 1],
    written: [1152921504606846976n, 3n, 2n, 1n],
    sum: 1152921504606846982n,
  },
  { name: "2^53 and 1", totals: [2 ** 53, 1], written: [9007199254740992n, 1n], sum: 9007199254740993n },
  {
    name: "a total near the u64 maximum, which reads back as 2^64",
    totals: [2 ** 64, 7],
    written: [kMaxU64, 7n],
    sum: kMaxU64,
  },
];

/** The edges of one function with the given totals, one caller site each, in the given order. */
export function largeTotalRecords(totals: readonly number[]): MetricRecord[] {
  return totals.map((totalCycles, i) => record({ fn: "hot", callerSite: 0x100 + i, totalCycles }));
}
