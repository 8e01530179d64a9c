import { beforeAll, describe, expect, it } from "vitest";

import { buildTimelineScene } from "../../model/analysis/timeline_index.ts";
import { PixelRects, pixelOf } from "./rect_sink.ts";
import { renderTimeline } from "./render.ts";
import { RecordingContext, baseFrame, spansFrom } from "./test_support.ts";

// Node has no ImageData: a stand-in with the same fields.
beforeAll(() => {
  if (typeof globalThis.ImageData === "undefined") {
    class TestImageData {
      readonly data: Uint8ClampedArray;
      constructor(
        readonly width: number,
        readonly height: number,
      ) {
        this.data = new Uint8ClampedArray(width * height * 4);
      }
    }
    (globalThis as unknown as { ImageData: unknown }).ImageData = TestImageData;
  }
});

function pixels(sink: PixelRects, ctx: RecordingContext): Uint32Array {
  sink.finish(ctx);
  const image = ctx.images[ctx.images.length - 1] as ImageData;
  return new Uint32Array(image.data.buffer);
}

describe("PixelRects", () => {
  it("fills whole device pixels, clipped to the canvas", () => {
    const sink = new PixelRects();
    sink.begin(4, 3, 2); // 8 x 6 device pixels
    sink.fill("#ff0000", 0.5, 0, 1, 1); // device x 1..3, y 0..2
    sink.fill("#0000ff", 3, 2, 5, 5); // device x 6..8, y 4..6, cut at the edges
    const words = pixels(sink, new RecordingContext());
    const red = pixelOf("#ff0000");
    const blue = pixelOf("#0000ff");
    const at = (x: number, y: number): number => words[y * 8 + x] as number;
    expect([at(0, 0), at(1, 0), at(2, 0), at(3, 0), at(1, 1), at(1, 2)]).toEqual([0, red, red, 0, red, 0]);
    expect([at(6, 4), at(7, 5), at(5, 5)]).toEqual([blue, blue, 0]);
  });

  it("puts the frame's rectangles before the text drawn over them", () => {
    const ctx = new RecordingContext();
    const scene = buildTimelineScene(spansFrom([["a", 0, 100, 300]]));
    renderTimeline(ctx, scene, baseFrame, new PixelRects());
    const ops = ctx.calls.map((c) => c.op);
    expect(ops.filter((op) => op === "fillRect")).toEqual([]);
    expect(ops.indexOf("putImageData")).toBeLessThan(ops.indexOf("fillText"));
    // The span's body, in its colour at 85 % over the row.
    const words = new Uint32Array((ctx.images[0] as ImageData).data.buffer);
    expect(words[200 * 1226 + 400]).toBe(pixelOf("#32a4d9"));
  });
});
