// Drawing of the swimlane canvas as a plain function of the scene, the window and the pointer state.
// Only spans inside the tick window are visited (binary search per track), and spans narrower than
// a pixel fold into one drawn run per lane, depth and pixel column, so a frame costs about the same
// at a thousand spans as at a million.

import type { TimelineScene, TimelineTrack } from "../../model/analysis/timeline_index.ts";
import { lowerBound, upperBound } from "../../model/analysis/timeline_index.ts";
import type { TimelineSpan } from "../../model/analysis/timeline_spans.ts";
import type { TickWindow } from "./viewport.ts";
import { HEADER_HEIGHT, LABEL_WIDTH, laneLayout, plotWidth } from "./viewport.ts";

/** The part of a 2D context the timeline draws with (a recording fake implements it in tests). */
export type TimelineContext = Pick<
  CanvasRenderingContext2D,
  | "setTransform"
  | "fillRect"
  | "beginPath"
  | "rect"
  | "roundRect"
  | "fill"
  | "stroke"
  | "moveTo"
  | "lineTo"
  | "fillText"
  | "measureText"
  | "save"
  | "restore"
  | "clip"
  | "fillStyle"
  | "strokeStyle"
  | "lineWidth"
  | "globalAlpha"
  | "font"
  | "textAlign"
>;

export type TimelineTheme = "dark" | "light";

interface Palette {
  background: string;
  header: string;
  grid: string;
  axisText: string;
  evenLane: string;
  oddLane: string;
  labelColumn: string;
  hoveredLane: string;
  selectionFill: string;
  selectionBox: string;
  pinnedOutline: string;
}

const kPalettes: Record<TimelineTheme, Palette> = {
  dark: {
    background: "#0b1120",
    header: "#111827",
    grid: "#1e293b",
    axisText: "#94a3b8",
    evenLane: "#0f172a",
    oddLane: "#0b1120",
    labelColumn: "#111827",
    hoveredLane: "rgba(56, 189, 248, 0.12)",
    selectionFill: "rgba(56, 189, 248, 0.28)",
    selectionBox: "rgba(15, 23, 42, 0.9)",
    pinnedOutline: "#f8fafc",
  },
  light: {
    background: "#f1f5f9",
    header: "#e2e8f0",
    grid: "#cbd5e1",
    axisText: "#475569",
    evenLane: "#ffffff",
    oddLane: "#f8fafc",
    labelColumn: "#e2e8f0",
    hoveredLane: "rgba(56, 189, 248, 0.08)",
    selectionFill: "rgba(56, 189, 248, 0.22)",
    selectionBox: "rgba(15, 23, 42, 0.85)",
    pinnedOutline: "#0f172a",
  },
};

const kAxisFont = "11px ui-monospace, SFMono-Regular, Menlo, monospace";
const kLabelFont = "600 11px ui-monospace, SFMono-Regular, monospace";
const kDeltaFont = "bold 11px ui-monospace, SFMono-Regular, Menlo, monospace";
const kLabelColor = "#090d16";
const kSlaOutline = "#fecaca";
const kAccent = "#38bdf8";
const kAxisDivisions = 8;
/** Narrowest drawn span. */
const kMinSpanWidth = 3;
/** Spans wider than this carry their label. */
const kLabelMinWidth = 48;
const kSpanAlpha = 0.85;

export interface TimelineFrame {
  /** Canvas size in CSS pixels. */
  readonly width: number;
  readonly height: number;
  readonly devicePixelRatio: number;
  readonly theme: TimelineTheme;
  readonly window: TickWindow;
  /** Vertical scroll of the lanes in CSS pixels. */
  readonly scrollTop: number;
  /** Span indices, -1 for none. */
  readonly hoveredSpan: number;
  readonly pinnedSpan: number;
  /** Lane index, -1 for none. */
  readonly hoveredLane: number;
  /** A drag selection in canvas x, or null. */
  readonly selection: { readonly fromX: number; readonly toX: number } | null;
  readonly formatTick: (ticks: number) => string;
}

/**
 * Drawn runs of one track: either one span (count 1) or spans folded together because each was
 * narrower than a pixel. Reused between frames so that drawing allocates nothing per span.
 */
export class SpanRuns {
  x: number[] = [];
  width: number[] = [];
  /** First span of the run. */
  span: number[] = [];
  count: number[] = [];
  length = 0;

  clear(): void {
    this.length = 0;
  }

  push(x: number, width: number, span: number, count: number): void {
    const k = this.length++;
    this.x[k] = x;
    this.width[k] = width;
    this.span[k] = span;
    this.count[k] = count;
  }
}

/**
 * The runs of `track` inside `win` on a plot `plot` pixels wide starting at x = LABEL_WIDTH.
 * A span at least a pixel wide is its own run (the width it covers, before the 3-pixel minimum).
 * Spans narrower than a pixel fold with the spans that follow in the same pixel column, and with the
 * folded runs that touch their drawn extent, into one run.
 */
export function layoutTrack(track: TimelineTrack, win: TickWindow, plot: number, out: SpanRuns): void {
  out.clear();
  const { starts, ends } = track;
  const V = win.start;
  const end = V + win.width;
  const scale = plot / win.width;
  // Spans that end before the window or start after it are not visited.
  let i = lowerBound(ends, V);
  const stop = upperBound(starts, end);
  let foldRight = -Infinity;
  while (i < stop) {
    const s = starts[i] as number;
    const x0 = LABEL_WIDTH + ((s > V ? s : V) - V) * scale;
    const e = ends[i] as number;
    const x1 = LABEL_WIDTH + ((e < end ? e : end) - V) * scale;
    if (x1 - x0 >= 1) {
      out.push(x0, x1 - x0, track.spans[i] as number, 1);
      foldRight = -Infinity;
      i++;
      continue;
    }
    // Spans i..j-1 start in this pixel column; all but the last end before the next one starts,
    // so they lie inside the column. The last joins them when it ends inside the column too.
    const column = Math.floor(x0);
    const columnEnd = V + (column + 1 - LABEL_WIDTH) / scale;
    const j = lowerBound(starts, columnEnd, i + 1, stop);
    let last = j - 1;
    if (last > i && (ends[last] as number) >= columnEnd) last--;
    const e1 = ends[last] as number;
    const right = LABEL_WIDTH + ((e1 < end ? e1 : end) - V) * scale;
    const count = last - i + 1;
    const k = out.length - 1;
    if (k >= 0 && x0 <= foldRight) {
      // Touches the previous folded run as drawn: extend it.
      const x = out.x[k] as number;
      out.width[k] = Math.max(out.width[k] as number, right - x);
      out.count[k] = (out.count[k] as number) + count;
    } else {
      out.push(x0, right - x0, track.spans[i] as number, count);
    }
    foldRight = Math.max(foldRight, x0 + kMinSpanWidth, right);
    i = last + 1;
  }
}

export interface RenderStats {
  /** Rectangles filled for spans and runs. */
  runs: number;
  /** Spans represented by those rectangles. */
  spans: number;
  labels: number;
}

function spanRect(
  scene: TimelineScene,
  spanIndex: number,
  frame: TimelineFrame,
  plot: number,
  laneHeight: number,
): { x: number; y: number; w: number; h: number } | null {
  const span = scene.spans[spanIndex];
  if (span === undefined) return null;
  const { start: V, width: W } = frame.window;
  if (span.endTicks < V || span.startTicks > V + W) return null;
  const lane = scene.laneOf[spanIndex] as number;
  const indent = Math.min(2, span.depth) * 7;
  const y = HEADER_HEIGHT + lane * laneHeight - frame.scrollTop + 7 + indent;
  const h = Math.max(14, laneHeight - 16 - indent);
  const x0 = LABEL_WIDTH + ((Math.max(V, span.startTicks) - V) / W) * plot;
  const x1 = LABEL_WIDTH + ((Math.min(V + W, span.endTicks) - V) / W) * plot;
  return { x: x0, y, w: Math.max(kMinSpanWidth, x1 - x0), h };
}

function drawSpanBox(ctx: TimelineContext, x: number, y: number, w: number, h: number): void {
  // Rounded corners only where they can show.
  if (w >= 8) ctx.roundRect(x, y, w, h, 3);
  else ctx.rect(x, y, w, h);
}

function drawLabel(ctx: TimelineContext, text: string, x: number, y: number, w: number, h: number): void {
  ctx.save();
  ctx.beginPath();
  ctx.rect(x + 4, y, w - 8, h);
  ctx.clip();
  ctx.fillText(text, x + 5, y + h / 2 + 4);
  ctx.restore();
}

const sharedRuns = new SpanRuns();

/** Draws one frame of the swimlane canvas. The transform is reset first, so resizes and DPR changes need nothing else. */
export function renderTimeline(ctx: TimelineContext, scene: TimelineScene, frame: TimelineFrame): RenderStats {
  const stats: RenderStats = { runs: 0, spans: 0, labels: 0 };
  const palette = kPalettes[frame.theme];
  const { width, height } = frame;
  const dpr = frame.devicePixelRatio > 0 ? frame.devicePixelRatio : 1;
  ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
  ctx.globalAlpha = 1;
  ctx.fillStyle = palette.background;
  ctx.fillRect(0, 0, width, height);

  const plot = plotWidth(width);
  const win = frame.window;
  const { laneHeight } = laneLayout(height, scene.lanes.length);
  const lanes = scene.lanes.length;
  const firstLane = Math.max(0, Math.floor((frame.scrollTop - 0) / laneHeight));
  const lastLane = Math.min(lanes - 1, Math.floor((frame.scrollTop + height - HEADER_HEIGHT) / laneHeight));

  // Lane rows.
  for (let i = firstLane; i <= lastLane; i++) {
    const y = HEADER_HEIGHT + i * laneHeight - frame.scrollTop;
    ctx.fillStyle = i % 2 === 0 ? palette.evenLane : palette.oddLane;
    ctx.fillRect(0, y, width, laneHeight);
    if (i === frame.hoveredLane) {
      ctx.fillStyle = palette.hoveredLane;
      ctx.fillRect(LABEL_WIDTH, y, width - LABEL_WIDTH, laneHeight);
    }
    ctx.fillStyle = palette.grid;
    ctx.fillRect(0, y + laneHeight - 1, width, 1);
  }
  // Grid lines of the axis, over the rows and under the spans.
  ctx.fillStyle = palette.grid;
  for (let j = 0; j <= kAxisDivisions; j++) {
    const x = Math.round(LABEL_WIDTH + (j / kAxisDivisions) * plot);
    ctx.fillRect(x, HEADER_HEIGHT, 1, height - HEADER_HEIGHT);
  }

  // Spans, lane by lane, track by track: one path per colour, labels after the fills.
  ctx.font = kLabelFont;
  ctx.textAlign = "left";
  const runs = sharedRuns;
  for (let lane = firstLane; lane <= lastLane; lane++) {
    const laneTop = HEADER_HEIGHT + lane * laneHeight - frame.scrollTop;
    for (const track of scene.tracks[lane] ?? []) {
      layoutTrack(track, win, plot, runs);
      if (runs.length === 0) continue;
      const indent = Math.min(2, track.depth) * 7;
      const top = laneTop + 7 + indent;
      const h = Math.max(14, laneHeight - 16 - indent);
      ctx.globalAlpha = kSpanAlpha;
      let color = "";
      ctx.beginPath();
      for (let k = 0; k < runs.length; k++) {
        const span = scene.spans[runs.span[k] as number] as TimelineSpan;
        if (span.color !== color) {
          if (color !== "") {
            ctx.fill();
            ctx.beginPath();
          }
          color = span.color;
          ctx.fillStyle = color;
        }
        drawSpanBox(ctx, runs.x[k] as number, top, Math.max(kMinSpanWidth, runs.width[k] as number), h);
        stats.runs++;
        stats.spans += runs.count[k] as number;
      }
      ctx.fill();
      ctx.globalAlpha = 1;
      if (track.markers) {
        ctx.strokeStyle = kSlaOutline;
        ctx.lineWidth = 1.5;
        ctx.beginPath();
        for (let k = 0; k < runs.length; k++) drawSpanBox(ctx, runs.x[k] as number, top, Math.max(kMinSpanWidth, runs.width[k] as number), h);
        ctx.stroke();
      }
      ctx.fillStyle = kLabelColor;
      for (let k = 0; k < runs.length; k++) {
        const w = runs.width[k] as number;
        if (runs.count[k] !== 1 || w <= kLabelMinWidth) continue;
        const span = scene.spans[runs.span[k] as number] as TimelineSpan;
        drawLabel(ctx, span.label, runs.x[k] as number, top, w, h);
        stats.labels++;
      }
    }
  }

  // The hovered span at full opacity, the pinned one outlined.
  const hovered = frame.hoveredSpan >= 0 ? spanRect(scene, frame.hoveredSpan, frame, plot, laneHeight) : null;
  if (hovered) {
    const span = scene.spans[frame.hoveredSpan] as TimelineSpan;
    ctx.fillStyle = span.color;
    ctx.beginPath();
    drawSpanBox(ctx, hovered.x, hovered.y, hovered.w, hovered.h);
    ctx.fill();
    if (span.isSlaBreach) {
      ctx.strokeStyle = kSlaOutline;
      ctx.lineWidth = 1.5;
      ctx.stroke();
    }
    if (hovered.w > kLabelMinWidth) {
      ctx.fillStyle = kLabelColor;
      drawLabel(ctx, span.label, hovered.x, hovered.y, hovered.w, hovered.h);
    }
  }
  const pinned = frame.pinnedSpan >= 0 ? spanRect(scene, frame.pinnedSpan, frame, plot, laneHeight) : null;
  if (pinned) {
    ctx.strokeStyle = palette.pinnedOutline;
    ctx.lineWidth = 2;
    ctx.beginPath();
    drawSpanBox(ctx, pinned.x - 1, pinned.y - 1, pinned.w + 2, pinned.h + 2);
    ctx.stroke();
  }

  // Label column and axis header last: scrolled lanes pass under them.
  ctx.fillStyle = palette.labelColumn;
  ctx.fillRect(0, HEADER_HEIGHT, LABEL_WIDTH, height - HEADER_HEIGHT);
  ctx.fillStyle = palette.header;
  ctx.fillRect(0, 0, width, HEADER_HEIGHT);
  ctx.fillStyle = palette.grid;
  ctx.fillRect(0, HEADER_HEIGHT - 1, width, 1);
  drawAxisLabels(ctx, frame, plot, palette);

  if (frame.selection) drawSelection(ctx, frame, plot, palette);
  return stats;
}

/** Space kept between two axis labels. */
const kAxisLabelGap = 8;

/**
 * The axis labels at the nine grid lines, each just right of its line; the last ends at its line so
 * that it stays on the canvas. Labels that would run into the one before (or into the last) are left
 * out, so a narrow plot shows fewer labels rather than overprinted ones.
 */
function drawAxisLabels(ctx: TimelineContext, frame: TimelineFrame, plot: number, palette: Palette): void {
  const win = frame.window;
  ctx.font = kAxisFont;
  ctx.fillStyle = palette.axisText;
  ctx.textAlign = "left";
  const labels: { text: string; left: number; right: number }[] = [];
  for (let j = 0; j <= kAxisDivisions; j++) {
    const x = LABEL_WIDTH + (j / kAxisDivisions) * plot;
    const text = frame.formatTick(Math.round(win.start + (j / kAxisDivisions) * win.width));
    const width = ctx.measureText(text).width;
    labels.push(j === kAxisDivisions ? { text, left: x - 4 - width, right: x - 4 } : { text, left: x + 4, right: x + 4 + width });
  }
  const last = labels[kAxisDivisions] as { text: string; left: number; right: number };
  let right = -Infinity;
  for (let j = 0; j < kAxisDivisions; j++) {
    const label = labels[j] as { text: string; left: number; right: number };
    if (j > 0 && (label.left < right + kAxisLabelGap || label.right + kAxisLabelGap > last.left)) continue;
    ctx.fillText(label.text, label.left, 18);
    right = label.right;
  }
  ctx.fillText(last.text, last.left, 18);
}

function drawSelection(ctx: TimelineContext, frame: TimelineFrame, plot: number, palette: Palette): void {
  const sel = frame.selection;
  if (!sel) return;
  const left = Math.max(LABEL_WIDTH, Math.min(sel.fromX, sel.toX));
  const right = Math.min(frame.width, Math.max(sel.fromX, sel.toX));
  if (right - left <= 1) return;
  const { height } = frame;
  ctx.fillStyle = palette.selectionFill;
  ctx.fillRect(left, HEADER_HEIGHT, right - left, height - HEADER_HEIGHT);
  ctx.strokeStyle = kAccent;
  ctx.lineWidth = 1.5;
  ctx.beginPath();
  ctx.rect(left, HEADER_HEIGHT, right - left, height - HEADER_HEIGHT);
  ctx.stroke();
  const { start: V, width: W } = frame.window;
  const tick = (x: number): number => V + ((x - LABEL_WIDTH) / plot) * W;
  const text = `Δ ${frame.formatTick(Math.max(0, tick(right) - tick(left)))}`;
  ctx.font = kDeltaFont;
  const textWidth = ctx.measureText(text).width;
  const boxX = Math.max(left, Math.min(left + (right - left - textWidth - 12) / 2, frame.width - textWidth - 16));
  ctx.fillStyle = palette.selectionBox;
  ctx.beginPath();
  ctx.roundRect(boxX, 34, textWidth + 12, 18, 4);
  ctx.fill();
  ctx.fillStyle = kAccent;
  ctx.textAlign = "left";
  ctx.fillText(text, boxX + 6, 47);
}
