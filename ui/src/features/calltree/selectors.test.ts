import { describe, expect, it } from "vitest";

import type { TreemapTile } from "../../model/analysis/treemap_layout.ts";
import { record } from "../../model/testing/records.ts";
import { dashedTiles, focusTile, hasSigmaEstimate, markedFunction, rowMark } from "./selectors.ts";

// Function 0x10 has two caller edges (sites 1 and 2), function 0x20 one.
const a1 = record({ fnAddress: 0x10, callerSite: 1 });
const a2 = record({ fnAddress: 0x10, callerSite: 2 });
const b = record({ fnAddress: 0x20, callerSite: 1 });
const tile = (r: typeof a1): TreemapTile => ({ record: r, x: 0, y: 0, width: 1, height: 1, share: 1 });
const tiles = [tile(a1), tile(b), tile(a2)];
const edges = new Map([
  [0x10, 2],
  [0x20, 1],
]);

describe("the treemap's focus and dashed tiles", () => {
  it.each([
    ["the selected edge's tile", { ...a2 }, 2],
    ["the first tile without a selection", null, 0],
    ["the first tile when the selected edge has none", record({ fnAddress: 0x30 }), 0],
  ] as const)("focus: %s", (_name, selected, expected) => {
    expect(focusTile(tiles, selected)).toBe(expected);
  });

  it("has no focus without tiles", () => {
    expect(focusTile([], a1)).toBe(-1);
  });

  it.each([
    ["a function with more edges is marked", 0x10, 0x10],
    ["a function with one edge is not", 0x20, null],
    ["nothing hovered", null, null],
  ] as const)("marked: %s", (_name, hovered, expected) => {
    expect(markedFunction(hovered, edges)).toBe(expected);
  });

  it.each([
    ["the selected function's other edges", 0, a1, null, [2]],
    ["the marked function's edges, less the focus", 1, b, 0x10, [0, 2]],
    ["nothing selected or marked", 0, null, null, []],
  ] as const)("dashed: %s", (_name, focus, selected, marked, expected) => {
    expect([...dashedTiles(tiles, focus, selected, marked)]).toEqual(expected);
  });

  it("keeps the dashed set while its inputs stay the same", () => {
    expect(dashedTiles(tiles, 0, a1, null)).toBe(dashedTiles(tiles, 0, a1, null));
  });
});

describe("the rows' marks", () => {
  it.each([
    ["the selected edge", a1, a1, null, "selected"],
    ["another edge of the selected function", a2, a1, null, "related"],
    ["an edge of the marked function", a2, b, 0x10, "related"],
    ["an unrelated edge", b, a1, null, null],
    ["no selection", a1, null, null, null],
  ] as const)("%s", (_name, edge, selected, marked, expected) => {
    expect(rowMark(edge, selected, marked)).toBe(expected);
  });
});

describe("the σ estimate", () => {
  it.each<[string, Parameters<typeof record>[0], boolean]>([
    ["two bucketed durations", { buckets: [1, 0, 1, 0, 0, 0, 0, 0] }, true],
    ["one bucketed duration", { buckets: [0, 1, 0, 0, 0, 0, 0, 0] }, false],
    ["no call", { callCount: 0 }, false],
  ])("%s", (_name, spec, expected) => {
    expect(hasSigmaEstimate(record(spec))).toBe(expected);
  });

  it("is unavailable without a record", () => {
    expect(hasSigmaEstimate(undefined)).toBe(false);
  });
});
