// Small records and snapshots for the analysis tests: every field has a neutral default, so a test
// states only the fields its case is about.

import type { ExtendedMetadata, MetricRecord, ParsedDump, ProfilerHeader } from "../formats/records.ts";

function hex8(value: number): string {
  return "0x" + value.toString(16).toUpperCase().padStart(8, "0");
}

/** A caller edge; names default to the placeholder forms of the addresses. */
export function edge(spec: Partial<MetricRecord> & { fn?: string; caller?: string }): MetricRecord {
  const fnAddress = spec.fnAddress ?? 0x08000100;
  const callerSite = spec.callerSite ?? 0;
  const { fn, caller, ...rest } = spec;
  const callCount = spec.callCount ?? 1;
  const totalCycles = spec.totalCycles ?? 100;
  return {
    fnAddress,
    callerSite,
    functionName: fn ?? hex8(fnAddress),
    callerName: caller ?? (callerSite === 0 ? "<root>" : hex8(callerSite)),
    sourceLocation: "??:0",
    callCount,
    totalCycles,
    minCycles: 0,
    maxCycles: totalCycles,
    avgCycles: callCount > 0 ? Math.round(totalCycles / callCount) : 0,
    jitterCycles: 0,
    stddevCycles: 0,
    p50Cycles: 0,
    p99Cycles: 0,
    buckets: [0, 0, 0, 0, 0, 0, 0, 0],
    ...rest,
  };
}

export function extMetadata(spec: Partial<ExtendedMetadata> = {}): ExtendedMetadata {
  return {
    targetUuid: "00112233445566778899AABBCCDDEEFF",
    elfChecksum: 0x1234abcd,
    buildTimestamp: 1700000000,
    gitCommit: "abc1234",
    compilerFlags: "-O2 -g",
    ...spec,
  };
}

/** A healthy version 5 snapshot with extended metadata and session id 1 unless overridden. */
export function snapshot(records: MetricRecord[], header: Partial<ProfilerHeader> = {}, crcValid = true): ParsedDump {
  const full: ProfilerHeader = {
    version: 5,
    recordCount: records.length,
    frequency: 168_000_000,
    droppedFunctions: 0,
    stackOverflows: 0,
    unmatchedExits: 0,
    staleFrames: 0,
    contextOverflows: 0,
    timeMode: 0,
    timeModeName: "wall",
    headerFlags: 1,
    headerSize: 128,
    probeOverhead: 0,
    nestedOverhead: 0,
    sessionId: 1,
    extMetadata: extMetadata(),
    crashInfo: null,
    ...header,
  };
  return { header: full, records, trailerCrc32: 0, crcValid };
}
