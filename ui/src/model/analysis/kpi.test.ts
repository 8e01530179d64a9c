import { describe, expect, it } from "vitest";

import {
  captureErrorsAlert,
  clockText,
  computeKpis,
  crashBanner,
  crcText,
  formatEstimate,
  hasEstimate,
  overheadText,
  sessionIdText,
} from "./kpi.ts";
import { record, snapshot } from "../testing/records.ts";

const g = (n: number): string => n.toLocaleString(undefined, { maximumFractionDigits: 0 });

describe("hasEstimate", () => {
  it.each([
    {
      name: "no calls, full buckets",
      fields: { callCount: 0, buckets: [5, 5, 0, 0, 0, 0, 0, 0] },
      p: false,
      sigma: false,
    },
    {
      name: "calls, empty buckets",
      fields: { callCount: 500, buckets: [0, 0, 0, 0, 0, 0, 0, 0] },
      p: false,
      sigma: false,
    },
    { name: "buckets sum to 1", fields: { callCount: 3, buckets: [0, 1, 0, 0, 0, 0, 0, 0] }, p: true, sigma: false },
    { name: "buckets sum to 2", fields: { callCount: 3, buckets: [1, 0, 0, 0, 0, 0, 0, 1] }, p: true, sigma: true },
  ])("$name", ({ fields, p, sigma }) => {
    const r = record(fields);
    expect([hasEstimate(r, "p50Cycles"), hasEstimate(r, "p99Cycles"), hasEstimate(r, "stddevCycles")]).toEqual([
      p,
      p,
      sigma,
    ]);
  });

  it("formatEstimate says unavailable, else formats in the unit", () => {
    expect(formatEstimate(record({ callCount: 0 }), "p99Cycles", "cycles", 0)).toBe("unavailable");
    expect(formatEstimate(record({ p99Cycles: 1680 }), "p99Cycles", "us", 168_000_000)).toBe("10.00 µs");
  });
});

describe("computeKpis", () => {
  it("an empty dump", () => {
    const k = computeKpis(snapshot([], { frequency: 0 }), 0);
    expect(k).toMatchObject({
      clockMhz: null,
      totalCycles: 0,
      totalCalls: 0,
      edges: 0,
      hotspot: null,
      jitterLeader: null,
      barPercent: 8,
    });
    expect(k.sla).toEqual({ kind: "not-evaluated" });
    expect(clockText(k)).toBe("Clock unknown");
    expect(overheadText(k.overheadPercent)).toBe("<0.01%");
  });

  it("the first record with the largest maximum and jitter leads", () => {
    const records = [
      record({ functionName: "a", maxCycles: 5, jitterCycles: 9 }),
      record({ functionName: "b", maxCycles: 9, jitterCycles: 1 }),
      record({ functionName: "c", maxCycles: 9, jitterCycles: 9 }),
    ];
    const k = computeKpis(snapshot(records), 0);
    expect(k.hotspot?.functionName).toBe("b");
    expect(k.jitterLeader?.functionName).toBe("a");
  });

  it("probe overhead 14 × 6,000 calls over 1,000,000 cycles is 8.40 % with a full bar", () => {
    const k = computeKpis(
      snapshot([record({ callCount: 6000, totalCycles: 1_000_000 })], { probeOverhead: 14, nestedOverhead: 99 }),
      0,
    );
    expect(k.probeOverheadCycles).toBe(84_000);
    expect(overheadText(k.overheadPercent)).toBe("8.40%");
    expect(k.barPercent).toBe(100);
  });

  it.each([
    {
      name: "breaches",
      records: [record({ budgetCycles: 1, slaBreaches: 2 }), record({ slaBreaches: 3 })],
      breaches: 2,
      want: { kind: "breach", budgetBreaches: 2, firmwareBreaches: 5 },
    },
    { name: "no budgets", records: [record({})], breaches: 0, want: { kind: "not-evaluated" } },
    {
      name: "every edge budgeted",
      records: [record({ budgetCycles: 900 }), record({ budgetCycles: 900 })],
      breaches: 0,
      want: { kind: "all-budgeted" },
    },
    {
      name: "some edges budgeted",
      records: [record({ budgetCycles: 900 }), record({}), record({ budgetCycles: 0 })],
      breaches: 0,
      want: { kind: "some-budgeted", budgetedEdges: 1, edges: 3 },
    },
  ])("SLA summary: $name", ({ records, breaches, want }) => {
    expect(computeKpis(snapshot(records), breaches).sla).toEqual(want);
  });

  it("capture errors and CRC decide the health; texts are zero-padded", () => {
    const d = {
      ...snapshot([record({})], { droppedFunctions: 2, staleFrames: 1, sessionId: 0xab }, false),
      trailerCrc32: 0xabc,
    };
    const k = computeKpis(d, 0);
    expect(k.captureErrors).toBe(3);
    expect(k.healthy).toBe(false);
    expect(captureErrorsAlert(d, k.captureErrors)).toBe(
      "Capture errors: 3 · drops 2 · stack 0 · unmatched 0 · stale 1 · contexts 0",
    );
    expect(crcText(d)).toBe("0x00000ABC (BYPASSED)");
    expect(sessionIdText(0xab)).toBe("0x000000AB");
    expect(computeKpis(snapshot([record({})]), 0).healthy).toBe(true);
  });

  it("the crash banner: grouped timestamp, unpadded header CRC", () => {
    const d = snapshot([], {
      crashInfo: {
        reasonCode: 1,
        reasonName: "HARDFAULT",
        timestamp: 1234567,
        payloadLen: 80,
        headerCrc32: 0x0badf00d,
      },
    });
    expect(crashBanner(d)).toEqual({
      heading: "CRASH DUMP RECOVERED (HARDFAULT)",
      detail: ` — Fault Timestamp: ${g(1234567)} ticks | Payload: 80 bytes | Header CRC32: 0xBADF00D`,
    });
    expect(crashBanner(snapshot([]))).toBeNull();
  });
});
