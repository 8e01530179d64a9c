// Test helpers for the timeline's plain drawing and hit testing: a 2D context that records what it
// is asked to draw, and spans made straight from (lane, depth, start, end) rows.

import type { TimelineSpan } from "../../model/analysis/timeline_spans.ts";
import type { TimelineContext } from "./render.ts";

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

  private record(op: string, args: number[], text?: string): void {
    const call: DrawCall = { op, args, fillStyle: String(this.fillStyle), globalAlpha: this.globalAlpha };
    if (text !== undefined) call.text = text;
    this.calls.push(call);
  }

  setTransform(...args: unknown[]): void {
    this.record("setTransform", args.filter((a): a is number => typeof a === "number"));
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

  /** Span boxes: rect and roundRect calls below the axis header, right of the label column, that are not clip areas. */
  boxes(): DrawCall[] {
    return this.calls.filter(
      (c, i) =>
        (c.op === "rect" || c.op === "roundRect") &&
        this.calls[i + 1]?.op !== "clip" &&
        (c.args[0] as number) >= 210 &&
        (c.args[1] as number) > 28,
    );
  }

  texts(): string[] {
    return this.calls.filter((c) => c.op === "fillText").map((c) => c.text as string);
  }
}

/** [laneId, depth, start, end] */
export type SpanRow = [string, number, number, number];

export function spansFrom(rows: SpanRow[], marker?: (row: SpanRow, i: number) => boolean): TimelineSpan[] {
  return rows.map((row, i) => {
    const [laneId, depth, start, end] = row;
    const isSlaBreach = marker?.(row, i) ?? false;
    return {
      id: `span-${i + 1}`,
      laneId,
      laneName: laneId,
      laneCategory: "task",
      label: `s${i + 1}`,
      startTicks: start,
      endTicks: end,
      durationTicks: Math.max(1, end - start),
      depth,
      color: isSlaBreach ? "#ef4444" : "#38bdf8",
      isSlaBreach,
    };
  });
}
