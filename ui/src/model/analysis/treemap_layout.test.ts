import { describe, expect, it } from "vitest";

import { layoutTreemap } from "./treemap_layout.ts";
import { record } from "../testing/records.ts";

const box = (t: { x: number; y: number; width: number; height: number }) => [t.x, t.y, t.width, t.height];

describe("layoutTreemap", () => {
  it("gives one record the whole box", () => {
    const tiles = layoutTreemap([record({ fn: "a", totalCycles: 7 })]);
    expect(tiles.map(box)).toEqual([[0, 0, 1000, 360]]);
    expect(tiles[0]?.share).toBe(100);
  });

  it("halves side by side while wider than high", () => {
    const tiles = layoutTreemap([
      record({ fn: "c", totalCycles: 20 }),
      record({ fn: "a", totalCycles: 50 }),
      record({ fn: "b", totalCycles: 30 }),
    ]);
    expect(tiles.map((t) => [t.record.functionName, ...box(t), t.share])).toEqual([
      ["a", 0, 0, 500, 360, 50],
      ["b", 500, 0, 300, 360, 30],
      ["c", 800, 0, 200, 360, 20],
    ]);
  });

  it("stacks when higher than wide", () => {
    // 50 | 30 | (10 over 10): the last part is 200 × 360, so it is split top and bottom.
    const tiles = layoutTreemap([50, 30, 10, 10].map((t) => record({ totalCycles: t })));
    expect(tiles.map(box)).toEqual([
      [0, 0, 500, 360],
      [500, 0, 300, 360],
      [800, 0, 200, 180],
      [800, 180, 200, 180],
    ]);
  });

  it.each([
    { name: "small totals", big: 0 },
    { name: "totals too large to pack with their position", big: 2 ** 40 },
  ])("orders equal totals by record order ($name)", ({ big }) => {
    const totals = [7, 9, 7, 9, 7].map((t) => t + big);
    const tiles = layoutTreemap(totals.map((t, i) => record({ fn: `r${i}`, fnAddress: i, totalCycles: t })));
    expect(tiles.map((t) => t.record.functionName)).toEqual(["r1", "r3", "r0", "r2", "r4"]);
  });

  it.each([
    { name: "no records", totals: [] },
    { name: "only zero totals", totals: [0, 0] },
  ])("is empty for $name", ({ totals }) => {
    expect(layoutTreemap(totals.map((t) => record({ totalCycles: t })))).toEqual([]);
  });

  it("lays out a long skewed profile without exhausting the stack and covers the box", () => {
    const records = Array.from({ length: 40_000 }, (_, i) =>
      record({ fnAddress: i, totalCycles: 2 ** Math.max(0, 50 - i) }),
    );
    const tiles = layoutTreemap(records);
    expect(tiles).toHaveLength(40_000);
    const area = tiles.reduce((s, t) => s + t.width * t.height, 0);
    expect(area).toBeCloseTo(360_000, 3);
  });
});
