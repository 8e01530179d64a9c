import { describe, expect, it } from "vitest";

import { compareStaticEstimates, numberFromText, staticTableCells } from "./static_comparison.ts";
import type { StaticComparisonInput } from "./static_comparison.ts";
import { record } from "../testing/records.ts";

const clock = 16_000_000;
const base: StaticComparisonInput = {
  records: [record({ fn: "f", maxCycles: 1200 })],
  estimates: [{ functionName: "f", cycles: 1000 }],
  measuredClockHz: clock,
  analysisClockHz: clock,
  allowance: 0,
};
const only = (changes: Partial<StaticComparisonInput>) => compareStaticEstimates({ ...base, ...changes })[0];

describe("compareStaticEstimates", () => {
  it.each([
    {
      name: "exceeds with no allowance",
      changes: {},
      want: { status: "EXCEEDS ESTIMATE", headroom: -200, overrun: 200, severity: "CRITICAL", percent: -20 },
    },
    {
      name: "allowance softens to marginal",
      changes: { allowance: 250 },
      want: { status: "EXCEEDS ESTIMATE", severity: "MARGINAL" },
    },
    { name: "allowance exactly the overrun", changes: { allowance: 200 }, want: { severity: "MARGINAL" } },
    { name: "fractional allowance counts as 0", changes: { allowance: 12.5 }, want: { severity: "CRITICAL" } },
    { name: "negative allowance counts as 0", changes: { allowance: -1 }, want: { severity: "CRITICAL" } },
    {
      name: "equal is within",
      changes: { estimates: [{ functionName: "f", cycles: 1200 }] },
      want: { status: "WITHIN ESTIMATE", headroom: 0, overrun: 0, severity: "NONE", percent: 0 },
    },
    {
      name: "estimate of 0 has no percentage",
      changes: { estimates: [{ functionName: "f", cycles: 0 }] },
      want: { status: "EXCEEDS ESTIMATE", percent: null },
    },
    {
      name: "no analysis clock",
      changes: { analysisClockHz: 0 },
      want: { status: "CLOCK REQUIRED", headroom: null, severity: null, percent: null },
    },
    { name: "no snapshot clock", changes: { measuredClockHz: 0 }, want: { status: "CLOCK REQUIRED" } },
    { name: "fractional clock", changes: { analysisClockHz: 16_000_000.5 }, want: { status: "CLOCK REQUIRED" } },
    { name: "build mismatch", changes: { buildMismatch: true }, want: { status: "BUILD MISMATCH", overrun: null } },
    {
      name: "build checked before clock",
      changes: { buildMismatch: true, measuredClockHz: 168_000_000 },
      want: { status: "BUILD MISMATCH" },
    },
    { name: "clock mismatch", changes: { measuredClockHz: 168_000_000 }, want: { status: "CLOCK MISMATCH" } },
    { name: "no estimate", changes: { estimates: [] }, want: { status: "NO STATIC ESTIMATE", estimate: null } },
    {
      name: "only uncalled records",
      changes: { records: [record({ fn: "f", callCount: 0, maxCycles: 50 })] },
      want: { status: "NO MEASUREMENT", measured: null },
    },
  ])("$name", ({ changes, want }) => {
    expect(only(changes)).toMatchObject(want);
  });

  it("takes the largest maximum over a function's edges and orders measured names first", () => {
    const rows = compareStaticEstimates({
      ...base,
      records: [
        record({ fn: "b", maxCycles: 10 }),
        record({ fn: "a", maxCycles: 30 }),
        record({ fn: "b", maxCycles: 40, callerSite: 4 }),
      ],
      estimates: [
        { functionName: "z", cycles: 1 },
        { functionName: "a", cycles: 100 },
      ],
    });
    expect(rows.map((r) => [r.functionName, r.measured, r.estimate, r.status])).toEqual([
      ["b", 40, null, "NO STATIC ESTIMATE"],
      ["a", 30, 100, "WITHIN ESTIMATE"],
      ["z", null, 1, "NO MEASUREMENT"],
    ]);
  });
});

describe("numberFromText", () => {
  it.each([
    { text: "16000000", want: 16_000_000 },
    { text: " 250 ", want: 250 },
    { text: "12.5", want: 12.5 },
    { text: "", want: 0 },
    { text: "abc", want: 0 },
    { text: "-1", want: 0 },
    { text: "Infinity", want: 0 },
    { text: "NaN", want: 0 },
  ])("'$text' reads as $want", ({ text, want }) => {
    expect(numberFromText(text)).toBe(want);
  });
});

describe("staticTableCells", () => {
  const row = (changes: Partial<StaticComparisonInput>) => {
    const [first] = compareStaticEstimates({ ...base, ...changes });
    if (!first) throw new Error("no row");
    return first;
  };
  const exceeds = row({ allowance: 250 });
  const clockless = row({ analysisClockHz: 0 });

  it("shows measured values at the snapshot clock and the estimate at the analysis clock", () => {
    // 1,200 cycles at 16 MHz = 75 µs; the estimate of 1,000 cycles at 8 MHz = 125 µs.
    const cells = staticTableCells(exceeds, clock, 8_000_000, "us");
    expect(cells).toMatchObject({
      measured: "75.00 µs",
      estimate: "125.00 µs",
      headroom: "-12.50 µs",
      percent: "-20.00%",
      status: { text: "EXCEEDS ESTIMATE", tone: "badge-warn" },
      severity: { text: "MARGINAL +12.50 µs", tone: "badge-warn" },
    });
  });

  it("shows cycles marked as time unavailable where a clock is missing", () => {
    const cells = staticTableCells(clockless, clock, 0, "us");
    expect(cells).toMatchObject({
      estimate: `${(1000).toLocaleString()} c (time unavailable)`,
      headroom: "N/A",
      percent: "N/A",
      status: { text: "CLOCK REQUIRED", tone: "badge-neutral" },
      severity: { text: "N/A", tone: null },
    });
  });

  it("marks a critical overrun and a build mismatch as danger", () => {
    const critical = row({});
    const mismatch = row({ buildMismatch: true });
    expect(staticTableCells(critical, clock, clock, "cycles").severity).toEqual({
      text: `CRITICAL +200 c`,
      tone: "badge-danger",
    });
    expect(staticTableCells(mismatch, clock, clock, "cycles").status.tone).toBe("badge-danger");
  });
});
