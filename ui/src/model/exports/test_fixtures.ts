// Small snapshots for the export tests: records with sensible defaults, a v5 dump around them.

import type { MetricRecord, ParsedDump, ProfilerHeader } from "../formats/records.ts";

export function record(fields: Partial<MetricRecord> = {}): MetricRecord {
  const fnAddress = fields.fnAddress ?? 0x08000100;
  const callerSite = fields.callerSite ?? 0;
  return {
    fnAddress,
    callerSite,
    functionName: "0x" + fnAddress.toString(16).toUpperCase().padStart(8, "0"),
    callerName: callerSite === 0 ? "<root>" : "0x" + callerSite.toString(16).toUpperCase().padStart(8, "0"),
    sourceLocation: "??:0",
    callCount: 10,
    totalCycles: 1000,
    minCycles: 80,
    maxCycles: 120,
    avgCycles: 100,
    jitterCycles: 40,
    stddevCycles: 12,
    p50Cycles: 100,
    p99Cycles: 119,
    buckets: [0, 0, 10, 0, 0, 0, 0, 0],
    ...fields,
  };
}

export function header(fields: Partial<ProfilerHeader> = {}): ProfilerHeader {
  return {
    version: 5,
    recordCount: 0,
    frequency: 168_000_000,
    droppedFunctions: 1,
    stackOverflows: 2,
    unmatchedExits: 3,
    staleFrames: 4,
    contextOverflows: 5,
    timeMode: 0,
    timeModeName: "wall",
    headerFlags: 0,
    headerSize: 32,
    probeOverhead: 6,
    nestedOverhead: 7,
    sessionId: 0x2a,
    ...fields,
  };
}

export function dump(records: MetricRecord[], headerFields: Partial<ProfilerHeader> = {}, crcValid = true): ParsedDump {
  return { header: header({ recordCount: records.length, ...headerFields }), records, trailerCrc32: 0, crcValid };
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
