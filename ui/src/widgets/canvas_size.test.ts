import { describe, expect, it } from "vitest";

import { backingSize, fitBackingStore, pixelRatioOf } from "./canvas_size.ts";

describe("canvas backing store", () => {
  it.each([
    { name: "one device pixel per CSS pixel", size: { width: 800, height: 360, pixelRatio: 1 }, want: [800, 360] },
    { name: "a high-density screen", size: { width: 800, height: 360, pixelRatio: 2 }, want: [1600, 720] },
    {
      name: "fractions round to whole pixels",
      size: { width: 640.4, height: 99.5, pixelRatio: 1.5 },
      want: [961, 149],
    },
    { name: "never empty", size: { width: 0.2, height: 0, pixelRatio: 1 }, want: [1, 1] },
  ])("$name", ({ size, want }) => {
    const { width, height } = backingSize(size);
    expect([width, height]).toEqual(want);
  });

  it.each([
    { ratio: 2, want: 2 },
    { ratio: 0, want: 1 },
    { ratio: Number.NaN, want: 1 },
    { ratio: undefined, want: 1 },
  ])("pixel ratio $ratio counts as $want", ({ ratio, want }) => {
    expect(pixelRatioOf(ratio)).toBe(want);
  });

  it("resizes the canvas (which clears it) only when the device-pixel size changes", () => {
    const canvas = { width: 300, height: 150 };
    expect(fitBackingStore(canvas, { width: 400, height: 100, pixelRatio: 2 })).toBe(true);
    expect(canvas).toEqual({ width: 800, height: 200 });
    expect(fitBackingStore(canvas, { width: 200, height: 50, pixelRatio: 4 })).toBe(false);
    expect(fitBackingStore(canvas, { width: 400, height: 100, pixelRatio: 1 })).toBe(true);
    expect(canvas).toEqual({ width: 400, height: 100 });
  });
});
