// Small records and dumps for the analysis tests: only the fields a case cares about are given.

import type { MetricRecord, ParsedDump, ProfilerHeader } from "../formats/records.ts";

export function rec(fields: Partial<MetricRecord> = {}): MetricRecord {
  return {
    fnAddress: 0x08000100,
    callerSite: 0,
    functionName: "fn",
    callerName: "<root>",
    sourceLocation: "??:0",
    callCount: 10,
    totalCycles: 1000,
    minCycles: 50,
    maxCycles: 150,
    avgCycles: 100,
    jitterCycles: 100,
    stddevCycles: 20,
    p50Cycles: 90,
    p99Cycles: 140,
    buckets: [0, 0, 10, 0, 0, 0, 0, 0],
    ...fields,
  };
}

export function header(fields: Partial<ProfilerHeader> = {}): ProfilerHeader {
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
    headerFlags: 0,
    headerSize: 36,
    probeOverhead: 0,
    nestedOverhead: 0,
    sessionId: 0,
    ...fields,
  };
}

export function dump(records: MetricRecord[], fields: Partial<ProfilerHeader> = {}, crcValid = true): ParsedDump {
  return { header: header({ recordCount: records.length, ...fields }), records, trailerCrc32: 0xabc, crcValid };
}
