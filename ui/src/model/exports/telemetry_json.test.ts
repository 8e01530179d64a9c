import { describe, expect, it } from "vitest";

import { estimatePercentile, estimateSigma } from "../analysis/estimators.ts";
import {
  buildTelemetryDocument,
  exportTelemetryJson,
  kTelemetryValidationError,
  telemetryUnavailableReason,
  validateTelemetryV1,
} from "./telemetry_json.ts";
import { kDistinctCounters, kLargeTotalCases, largeTotalRecords, record, snapshot } from "../testing/records.ts";

interface Doc {
  header: Record<string, unknown>;
  functions: Record<string, unknown>[];
  records: Record<string, unknown>[];
}

function written(d: ReturnType<typeof snapshot>): Doc {
  const result = exportTelemetryJson(d);
  if (!result.ok) throw new Error(result.error);
  expect(result.value.endsWith("}\n")).toBe(true);
  expect(result.value.split("\n")[1]).toMatch(
    /^ {2}"\$schema": "https:\/\/[^/]+\/schemas\/profiler_downstream_telemetry\.v1\.schema\.json",$/,
  );
  return JSON.parse(result.value) as Doc;
}

/** Reads the text as a u64 reader does: integers beyond 2^53 with all their digits (as BigInt). */
function exactJson(text: string): Doc {
  return JSON.parse(text, (_key, value: unknown, context?: { source: string }) =>
    typeof value === "number" && !Number.isSafeInteger(value) && context && /^[0-9]+$/.test(context.source)
      ? BigInt(context.source)
      : value,
  ) as Doc;
}

describe("exportTelemetryJson", () => {
  it.each(kLargeTotalCases)("sums and writes totals exactly, never above the u64 maximum: $name", (c) => {
    const result = exportTelemetryJson(snapshot(largeTotalRecords(c.totals)));
    if (!result.ok) throw new Error(result.error);
    const doc = exactJson(result.value);
    const total = (o: Record<string, unknown>): bigint => BigInt(o.total_cycles as number | bigint);
    expect(doc.records.map(total)).toEqual(c.written);
    expect(doc.functions.map(total)).toEqual([c.sum]);
  });

  it("writes the header from the snapshot, counting the records it holds", () => {
    const d = snapshot([record(), record()], {
      ...kDistinctCounters,
      recordCount: 9,
      sessionId: 0xabc,
      extMetadata: {
        targetUuid: "00FF",
        elfChecksum: 0xbeef,
        buildTimestamp: 1,
        gitCommit: "abc123",
        compilerFlags: "-O2",
      },
    });
    const doc = written(d);
    expect(Object.keys(doc)).toEqual(["$schema", "schema_version", "kind", "header", "functions", "records"]);
    expect(doc.header).toEqual({
      magic: "PROF",
      version: 5,
      session_id: "0x00000ABC",
      frequency_hz: 168_000_000,
      time_mode: "wall",
      probe_overhead_cycles: 6,
      nested_overhead_cycles: 7,
      record_count: 2,
      dropped_functions: 1,
      stack_overflows: 2,
      unmatched_exits: 3,
      stale_frames: 4,
      context_overflows: 5,
      crc_valid: true,
      ext_metadata: { elf_checksum: "0x0000BEEF", git_commit: "abc123", target_uuid: "00FF" },
    });
  });

  it("writes ext_metadata null without the extended block and accepts frequency 0", () => {
    expect(written(snapshot([record()], { ...kDistinctCounters, frequency: 0 })).header).toMatchObject({
      ext_metadata: null,
      frequency_hz: 0,
    });
  });

  it("summarises functions by address, largest total first", () => {
    const a1 = record({
      fnAddress: 0xa,
      functionName: "A",
      callCount: 0,
      minCycles: 0,
      maxCycles: 0,
      totalCycles: 0,
      buckets: [0, 0, 0, 0, 0, 0, 0, 0],
    });
    const b = record({
      fnAddress: 0xb,
      functionName: "B",
      totalCycles: 5000,
      maxCycles: 10,
      callerSite: 0,
      slaBreaches: 1,
    });
    const a2 = record({
      fnAddress: 0xa,
      functionName: "A2",
      callCount: 10,
      minCycles: 120,
      maxCycles: 300,
      totalCycles: 2000,
      callerSite: 0x50,
      callerName: "CAN_PackFrame",
      buckets: [0, 0, 5, 65535, 0, 0, 0, 0],
      slaBreaches: 2,
    });
    const a3 = record({
      fnAddress: 0xa,
      functionName: "A3",
      callCount: 1,
      minCycles: 130,
      maxCycles: 150,
      totalCycles: 150,
      callerSite: 0x60,
      callerName: "Alpha",
    });
    const doc = written(snapshot([a1, b, a2, a3], kDistinctCounters));
    expect(doc.functions.map((f) => f.function)).toEqual(["B", "A"]);
    const buckets = [0, 0, 15, 65535, 0, 0, 0, 0];
    expect(doc.functions[1]).toEqual({
      function: "A",
      fn_address: "0x0000000A",
      source_location: "??:0",
      calls: 11,
      total_cycles: 2150,
      avg_cycles: 195.45,
      min_cycles: 120,
      max_cycles: 300,
      jitter_cycles: 180,
      p50_cycles: estimatePercentile(buckets, 120, 300, 50),
      p99_cycles: estimatePercentile(buckets, 120, 300, 99),
      stddev_cycles: estimateSigma(buckets, 120, 300, 2150 / 11),
      sla_breaches: 2,
      callers: ["Alpha", "CAN_PackFrame"],
    });
  });

  it.each([
    [
      "only root edges: no callers, min from edges with calls",
      [record({ minCycles: 0, callCount: 3 }), record({ minCycles: 120 })],
      0,
    ],
    [
      "an edge without calls does not lower the minimum",
      [record({ minCycles: 0, callCount: 0 }), record({ minCycles: 120 })],
      120,
    ],
  ])("%s", (_name, records, min) => {
    const [f] = written(snapshot(records, kDistinctCounters)).functions;
    expect(f).toMatchObject({ min_cycles: min, callers: [] });
  });

  it("breaks ties on total by max, then by first appearance", () => {
    const recs = [
      record({ fnAddress: 1, functionName: "first", totalCycles: 10, maxCycles: 5 }),
      record({ fnAddress: 2, functionName: "bigger max", totalCycles: 10, maxCycles: 9 }),
      record({ fnAddress: 3, functionName: "second", totalCycles: 10, maxCycles: 5 }),
    ];
    expect(written(snapshot(recs, kDistinctCounters)).functions.map((f) => f.function)).toEqual([
      "bigger max",
      "first",
      "second",
    ]);
  });

  it("writes record objects with recomputed jitter and nulls for missing estimates", () => {
    const r = record({
      callerSite: 0x1234,
      callerName: "main",
      jitterCycles: 999,
      avgCycles: 12.345,
      stddevCycles: 3.456,
      sourceLocation: "",
    });
    const empty = record({ buckets: [0, 0, 0, 0, 0, 0, 0], p50Cycles: 7 });
    const one = record({ buckets: [1, 0, 0, 0, 0, 0, 0, 0] });
    const doc = written(snapshot([r, empty, one], kDistinctCounters));
    expect(doc.records[0]).toEqual({
      function: "0x08000100",
      fn_address: "0x08000100",
      source_location: "??:0",
      caller: "main",
      caller_site: "0x00001234",
      caller_location: "??:0",
      calls: 10,
      total_cycles: 1000,
      avg_cycles: 12.35,
      min_cycles: 80,
      max_cycles: 120,
      jitter_cycles: 40,
      p50_cycles: 100,
      p99_cycles: 119,
      stddev_cycles: 3.46,
      sla_breaches: 0,
      buckets: [0, 0, 10, 0, 0, 0, 0, 0],
    });
    expect(doc.records[1]).toMatchObject({
      p50_cycles: null,
      p99_cycles: null,
      stddev_cycles: null,
      buckets: [0, 0, 0, 0, 0, 0, 0, 0],
    });
    expect(doc.records[2]).toMatchObject({ p50_cycles: 100, stddev_cycles: null });
  });

  it.each([
    [
      "version 2",
      snapshot([record()], { ...kDistinctCounters, version: 2 }),
      /versions 3 to 5; this snapshot is version 2/,
    ],
    [
      "an unnamed record",
      snapshot([record({ functionName: "" })], kDistinctCounters),
      /function name on every record; 1 have none/,
    ],
  ])("refuses %s with the validation error and says why beforehand", (_name, d, reason) => {
    expect(exportTelemetryJson(d)).toEqual({ ok: false, error: kTelemetryValidationError });
    expect(telemetryUnavailableReason(d)).toMatch(reason);
  });

  it("has no reason to refuse a valid snapshot", () => {
    expect(telemetryUnavailableReason(snapshot([record()], { ...kDistinctCounters, version: 3 }))).toBeNull();
  });
});

describe("validateTelemetryV1", () => {
  const good = buildTelemetryDocument(snapshot([record()], kDistinctCounters));
  const withHeader = (h: Record<string, unknown>) => ({ ...good, header: { ...(good.header as object), ...h } });
  it.each([
    ["an array", []],
    ["another kind", { ...good, kind: "x" }],
    ["schema version 2", { ...good, schema_version: 2 }],
    ["a header array", { ...good, header: [] }],
    ["magic", withHeader({ magic: "PRO" })],
    ["version as text", withHeader({ version: "5" })],
    ["a short session id", withHeader({ session_id: "0x123" })],
    ["negative frequency", withHeader({ frequency_hz: -1 })],
    ["functions not a list", { ...good, functions: {} }],
    [
      "a function without address form",
      { ...good, functions: [{ function: "f", fn_address: "12", calls: 0, max_cycles: 0 }] },
    ],
    [
      "a record with 7 buckets",
      {
        ...good,
        records: [
          { function: "f", fn_address: "0x00000001", caller_site: "0x00000000", buckets: [0, 0, 0, 0, 0, 0, 0] },
        ],
      },
    ],
  ])("fails %s", (_name, doc) => {
    expect(validateTelemetryV1(doc)).toBe(false);
  });

  it("passes the writer's own document, lower-case digits included", () => {
    expect(validateTelemetryV1(good)).toBe(true);
    expect(validateTelemetryV1(withHeader({ session_id: "0xabcdef01" }))).toBe(true);
  });
});
