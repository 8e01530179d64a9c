import { describe, expect, it } from "vitest";

import { boxPlot, histogramColumns, histogramHint, jitterScale } from "./jitter.ts";
import { record } from "../testing/records.ts";

describe("boxPlot", () => {
  it("the σ box is avg ± σ clipped to the observed range", () => {
    const p = boxPlot(record({ avgCycles: 500, stddevCycles: 400, minCycles: 300, maxCycles: 2000 }), 2000);
    expect(p.box).toMatchObject({ lo: 300, hi: 900, left: 15, width: 30 });
    expect(p.whisker).toEqual({ left: 15, width: 85 });
  });

  it.each([
    {
      name: "min = max at the scale",
      fields: { minCycles: 1000, maxCycles: 1000, avgCycles: 1000, stddevCycles: 0, p50Cycles: 1000, p99Cycles: 1000 },
    },
    {
      name: "min = max mid-track",
      fields: { minCycles: 400, maxCycles: 400, avgCycles: 400, stddevCycles: 0, p50Cycles: 400, p99Cycles: 400 },
    },
    {
      name: "zero everything",
      fields: { minCycles: 0, maxCycles: 0, avgCycles: 0, stddevCycles: 0, p50Cycles: 0, p99Cycles: 0 },
    },
    { name: "avg outside the range", fields: { minCycles: 10, maxCycles: 1000, avgCycles: 5000, stddevCycles: 10 } },
  ])("every mark stays in its track: $name", ({ fields }) => {
    const r = record({ buckets: [2, 0, 0, 0, 0, 0, 0, 0], ...fields });
    const p = boxPlot(r, jitterScale([r]));
    expect(p.box).not.toBeNull();
    for (const s of [p.whisker, p.box ?? p.whisker]) {
      expect(s.left).toBeGreaterThanOrEqual(0);
      expect(s.left + s.width).toBeLessThanOrEqual(100);
    }
    expect(p.whisker.width).toBeGreaterThanOrEqual(0.8);
    expect(p.box?.width).toBeGreaterThanOrEqual(1.2);
    for (const t of [p.p50, p.p99]) expect(t !== null && t >= 0 && t <= 100).toBe(true);
  });

  it.each([
    { name: "no calls: whisker only", fields: { callCount: 0 }, box: false, ticks: false },
    { name: "empty buckets: whisker only", fields: { buckets: [0, 0, 0, 0, 0, 0, 0, 0] }, box: false, ticks: false },
    { name: "one observation: ticks, no box", fields: { buckets: [0, 0, 1, 0, 0, 0, 0, 0] }, box: false, ticks: true },
  ])("$name", ({ fields, box, ticks }) => {
    const p = boxPlot(record(fields), 1000);
    expect(p.box !== null).toBe(box);
    expect(p.p50 !== null && p.p99 !== null).toBe(ticks);
  });

  it("all maxima 0 give a scale of 1 and marks at the left edge", () => {
    const r = record({ minCycles: 0, maxCycles: 0, p50Cycles: 0, p99Cycles: 0 });
    expect(jitterScale([r])).toBe(1);
    expect(boxPlot(r, 1)).toMatchObject({ whisker: { left: 0, width: 0.8 }, p50: 0, p99: 0 });
  });
});

describe("histogramColumns", () => {
  it("shares use the call count; empty buckets read - in the table", () => {
    const cols = histogramColumns(
      record({ callCount: 200_000, buckets: [0, 65535, 65535, 0, 0, 0, 0, 0] }),
      "cycles",
      0,
    );
    expect(cols.map((c) => c.share).slice(0, 3)).toEqual(["0.0%", "32.8%", "32.8%"]);
    expect(cols.map((c) => c.tableShare).slice(0, 2)).toEqual(["-", "32.8%"]);
    expect(cols[0]).toMatchObject({ countText: "", height: 4, filled: false, label: "0..15c" });
    expect(cols[1]).toMatchObject({ height: 100, filled: true });
    expect(cols[1]?.tooltip).toBe(`16..63c: ${(65535).toLocaleString()} calls (32.8%)`);
  });

  it("without calls the share is unavailable", () => {
    const cols = histogramColumns(record({ callCount: 0, buckets: [3, 0, 0, 0, 0, 0, 0, 0] }), "us", 0);
    expect(cols[0]).toMatchObject({
      share: "unavailable",
      tableShare: "unavailable",
      label: "0..15c (time unavailable)",
    });
    expect(cols[1]?.tableShare).toBe("-");
  });

  it.each([
    {
      fields: { callCount: 5, buckets: [0, 0, 0, 0, 0, 0, 0, 0] },
      want: "Histogram samples are unavailable; percentile and spread estimates cannot be calculated.",
    },
    { fields: { callCount: 0, buckets: [0, 0, 0, 0, 0, 0, 0, 0] }, want: "No calls were recorded for this function." },
    { fields: { callCount: 0, buckets: [1, 0, 0, 0, 0, 0, 0, 0] }, want: null },
  ])("hint for $fields", ({ fields, want }) => {
    expect(histogramHint(record(fields))).toBe(want);
  });
});
