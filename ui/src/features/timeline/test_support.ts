// Test helpers for the timeline's plain drawing and hit testing: a 2D context that records what it
// is asked to draw and a plain dark frame; spans from (lane, depth, start, end) rows are the shared
// test builder's.

import type { SpanRow } from "../../model/testing/spans.ts";
import type { TimelineContext, TimelineFrame } from "./render.ts";

/** A dark frame at device pixel ratio 1, nothing hovered or selected.
 *  Plot 1000 px wide: x = 210 + (tick - start) / width * 1000. */
export const baseFrame: TimelineFrame = {
  width: 1226,
  height: 360,
  devicePixelRatio: 1,
  theme: "dark",
  window: { start: 0, width: 1000 },
  scrollTop: 0,
  hoveredSpan: -1,
  pinnedSpan: -1,
  hoveredLane: -1,
  selection: null,
  formatTick: (t) => `${t} c`,
};

export interface DrawCall {
  op: string;
  args: number[];
  text?: string;
  fillStyle: string;
  globalAlpha: number;
}

/** Records every call with the fill style and alpha in force; measures text at 7 px a character. */
export class RecordingContext implements TimelineContext {
  fillStyle: string | CanvasGradient | CanvasPattern = "#000000";
  strokeStyle: string | CanvasGradient | CanvasPattern = "#000000";
  lineWidth = 1;
  globalAlpha = 1;
  font = "10px sans-serif";
  textAlign: CanvasTextAlign = "start";
  readonly calls: DrawCall[] = [];
  readonly images: ImageData[] = [];

  private record(op: string, args: number[], text?: string): void {
    const call: DrawCall = { op, args, fillStyle: String(this.fillStyle), globalAlpha: this.globalAlpha };
    if (text !== undefined) call.text = text;
    this.calls.push(call);
  }

  setTransform(...args: unknown[]): void {
    this.record(
      "setTransform",
      args.filter((a): a is number => typeof a === "number"),
    );
  }
  fillRect(x: number, y: number, w: number, h: number): void {
    this.record("fillRect", [x, y, w, h]);
  }
  beginPath(): void {
    this.record("beginPath", []);
  }
  rect(x: number, y: number, w: number, h: number): void {
    this.record("rect", [x, y, w, h]);
  }
  roundRect(x: number, y: number, w: number, h: number): void {
    this.record("roundRect", [x, y, w, h]);
  }
  fill(): void {
    this.record("fill", []);
  }
  stroke(): void {
    this.record("stroke", []);
  }
  moveTo(x: number, y: number): void {
    this.record("moveTo", [x, y]);
  }
  lineTo(x: number, y: number): void {
    this.record("lineTo", [x, y]);
  }
  fillText(text: string, x: number, y: number): void {
    this.record("fillText", [x, y], text);
  }
  measureText(text: string): TextMetrics {
    return { width: text.length * 7 } as TextMetrics;
  }
  save(): void {
    this.record("save", []);
  }
  restore(): void {
    this.record("restore", []);
  }
  clip(): void {
    this.record("clip", []);
  }
  putImageData(image: ImageData, x: number, y: number): void {
    this.images.push(image);
    this.record("putImageData", [x, y]);
  }

  /**
   * Span shapes of lanes `laneHeight` high: rectangles right of the label column, below the axis
   * header, as high as a span box (at least 14, at most the lane less 16 pixels), so lane rows,
   * separators, grid lines and label bands are left out.
   */
  boxes(laneHeight: number): DrawCall[] {
    return this.calls.filter((c) => {
      if (c.op !== "rect" && c.op !== "roundRect" && c.op !== "fillRect") return false;
      const [x, y, , h] = c.args as [number, number, number, number];
      return x >= 210 && y > 28 && h >= 14 && h <= laneHeight - 16;
    });
  }

  texts(): string[] {
    return this.calls.filter((c) => c.op === "fillText").map((c) => c.text as string);
  }
}

export { spansFrom } from "../../model/testing/spans.ts";
export type { SpanRow } from "../../model/testing/spans.ts";

/** n spans of `width` ticks every `step` ticks from `from`. */
export function comb(n: number, from: number, step: number, width: number): SpanRow[] {
  return Array.from({ length: n }, (_, i): SpanRow => ["a", 0, from + i * step, from + i * step + width]);
}
