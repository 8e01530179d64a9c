import { describe, expect, it } from "vitest";

import { layoutTreemap } from "../../model/analysis/treemap_layout.ts";
import { record } from "../../model/testing/records.ts";
import {
  TREEMAP_COLORS,
  fitText,
  hitTestTreemap,
  kBackdropColor,
  packColor,
  paintTiles,
  renderTreemap,
  tileButtonIndices,
} from "./treemap_render.ts";
import type { TreemapContext } from "./treemap_render.ts";

/** A context that records text and strokes; every character is 6 px wide. */
function recorder() {
  const calls: string[] = [];
  const ctx = {
    fillStyle: "",
    strokeStyle: "",
    lineWidth: 1,
    font: "",
    textBaseline: "alphabetic",
    setTransform: () => {},
    createImageData: (w: number, h: number) => ({ data: new Uint8ClampedArray(w * h * 4), width: w, height: h }),
    putImageData: () => {},
    strokeRect(x: number, y: number, w: number, h: number) {
      calls.push(`stroke ${ctx.strokeStyle} ${ctx.lineWidth} ${[x, y, w, h].map((v) => Math.round(v)).join(",")}`);
    },
    fillText: (text: string) => calls.push(`text ${text}`),
    measureText: (text: string) => ({ width: text.length * 6 }),
    save: () => {},
    restore: () => {},
    beginPath: () => {},
    rect: () => {},
    clip: () => {},
    setLineDash: () => {},
  };
  return { ctx: ctx as unknown as TreemapContext, calls };
}

const viewport = { width: 1000, height: 360, pixelRatio: 1 };
const text = { selfCycles: () => "self", fontFamily: "sans-serif", gapColor: "#000" };

describe("renderTreemap", () => {
  // 50 | 30 | 10 over 10: widths 500, 300, 200 (the last two 180 high).
  const tiles = layoutTreemap([50, 30, 10, 10].map((t, i) => record({ fn: `f${i}`, fnAddress: i, totalCycles: t })));

  it("labels tiles by their layout size: name and share above 90 × 44, cycles above 90 high", () => {
    const { ctx, calls } = recorder();
    renderTreemap(ctx, viewport, tiles, { focus: -1, dashed: new Set(), cursor: -1 }, text);
    expect(calls.filter((c) => c.startsWith("text"))).toEqual([
      "text f0",
      "text 50.0%",
      "text self",
      "text f1",
      "text 30.0%",
      "text self",
      "text f2",
      "text 10.0%",
      "text self",
      "text f3",
      "text 10.0%",
      "text self",
    ]);
  });

  it("outlines the focus tile solid, other edges dashed and the keyboard cursor last", () => {
    const { ctx, calls } = recorder();
    renderTreemap(ctx, viewport, tiles, { focus: 1, dashed: new Set([1, 3]), cursor: 0 }, text);
    expect(calls.filter((c) => c.startsWith("stroke #ffffff") || c.startsWith("stroke #facc15"))).toEqual([
      "stroke #ffffff 1.5 802,182,197,177",
      "stroke #ffffff 2 502,2,296,356",
      "stroke #facc15 3 3,3,495,355",
    ]);
  });

  it("draws no text on a tile 80 units wide", () => {
    const narrow = layoutTreemap([920, 80].map((t) => record({ fn: `g${t}`, fnAddress: t, totalCycles: t })));
    const { ctx, calls } = recorder();
    renderTreemap(ctx, viewport, narrow, { focus: -1, dashed: new Set(), cursor: -1 }, text);
    expect(calls.filter((c) => c.startsWith("text"))).toEqual(["text g920", "text 92.0%", "text self"]);
  });
});

describe("paintTiles", () => {
  const gap = packColor("#000000");
  const at = (pixels: Uint32Array, w: number, x: number, y: number) => pixels[y * w + x];

  it("fills tiles in their colours with a gap line on top and left", () => {
    // 50 | 30 | 20 in a 100 × 36 image: x 0..50, 50..80, 80..100.
    const tiles = layoutTreemap([50, 30, 20].map((t) => record({ fnAddress: t, totalCycles: t })));
    const pixels = new Uint32Array(100 * 36);
    paintTiles(pixels, 100, 36, tiles, gap);
    expect([at(pixels, 100, 10, 10), at(pixels, 100, 60, 10), at(pixels, 100, 90, 10)]).toEqual(
      TREEMAP_COLORS.slice(0, 3).map(packColor),
    );
    expect([at(pixels, 100, 50, 10), at(pixels, 100, 10, 0)]).toEqual([gap, gap]);
  });

  it("covers every pixel when most tiles are smaller than a pixel", () => {
    // One large edge and 2,000 of a third of a pixel each in the last 18 columns.
    const tiles = layoutTreemap(
      [9000, ...Array.from({ length: 2000 }, () => 1)].map((t, i) => record({ fnAddress: i, totalCycles: t })),
    );
    const pixels = new Uint32Array(100 * 36);
    paintTiles(pixels, 100, 36, tiles, gap);
    expect(pixels.filter((p) => p === packColor(kBackdropColor))).toHaveLength(0);
    expect(new Set(pixels.subarray(0, 100)).size).toBeGreaterThan(3);
  });

  it("packs #rrggbb as little-endian RGBA", () => {
    expect(packColor("#0369a1")).toBe(0xffa16903);
  });
});

describe("hitTestTreemap", () => {
  const tiles = layoutTreemap([50, 30, 20].map((t) => record({ fnAddress: t, totalCycles: t })));
  it.each([
    { x: 10, y: 10, want: 0 },
    { x: 250, y: 90, want: 1 },
    { x: 450, y: 170, want: 2 },
    { x: 500, y: 180, want: -1 },
  ])("($x, $y) in a 500 × 180 canvas is tile $want", ({ x, y, want }) => {
    expect(hitTestTreemap(tiles, x, y, { width: 500, height: 180, pixelRatio: 2 })).toBe(want);
  });
});

describe("fitText", () => {
  const ctx = { measureText: (t: string) => ({ width: t.length * 6 }) } as unknown as TreemapContext;
  it.each([
    { text: "short", max: 60, want: "short" },
    { text: "a_rather_long_name", max: 60, want: "a_rather_…" },
    { text: "abc", max: 5, want: "" },
  ])("'$text' in $max px", ({ text: t, max, want }) => {
    expect(fitText(ctx, t, max)).toBe(want);
  });
});

describe("tileButtonIndices", () => {
  it.each([
    { name: "every tile under the cap", count: 4, focus: 2, cursor: 3, cap: 5, want: [0, 1, 2, 3] },
    { name: "the first tiles up to the cap", count: 9, focus: 1, cursor: -1, cap: 3, want: [0, 1, 2] },
    { name: "a focus tile beyond the cap", count: 9, focus: 6, cursor: -1, cap: 3, want: [0, 1, 2, 6] },
    { name: "the cursor and its neighbours", count: 9, focus: 0, cursor: 6, cap: 3, want: [0, 1, 2, 5, 6, 7] },
    { name: "the cursor on the last tile", count: 9, focus: 7, cursor: 8, cap: 3, want: [0, 1, 2, 7, 8] },
    { name: "no tiles", count: 0, focus: -1, cursor: -1, cap: 3, want: [] },
  ])("$name", ({ count, focus, cursor, cap, want }) => {
    expect(tileButtonIndices(count, focus, cursor, cap)).toEqual(want);
  });
});
