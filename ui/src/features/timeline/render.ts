// Painting of the swimlane canvas as a plain function of the scene, the window and the pointer state:
// lane rows, span boxes by layer (runs from fold.ts), labels, SLA markers, the hovered and pinned
// spans, the axis and a drag selection. Colours are the theme's (timeline_palette.ts), translucent
// paint worked out as opaque colours (color_math.ts).

import type { TimelineScene, TimelineTrack } from "../../model/analysis/timeline_index.ts";
import { DRAW_LAYERS, drawLayerOf, lowerBound, upperBound, widerThan } from "../../model/analysis/timeline_index.ts";
import { spanColor, spanLabel } from "../../model/analysis/timeline_spans.ts";
import { ColorMixer } from "./color_math.ts";
import { SpanRuns, kMinSpanWidth, layoutTrack } from "./fold.ts";
import { ContextRects } from "./rect_sink.ts";
import type { RectSink } from "./rect_sink.ts";
import {
  kAccent,
  kAxisFont,
  kDeltaFont,
  kLabelColor,
  kLabelFont,
  kSlaOutline,
  kSpanAlpha,
  kTimelinePalettes,
} from "./timeline_palette.ts";
import type { TimelinePalette, TimelineTheme } from "./timeline_palette.ts";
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
  const spans = scene.spans;
  if (spanIndex < 0 || spanIndex >= spans.length) return null;
  const startTicks = spans.startTicks[spanIndex] as number;
  const endTicks = spans.endTicks[spanIndex] as number;
  const { start: V, width: W } = frame.window;
  if (endTicks < V || startTicks > V + W) return null;
  const lane = scene.laneOf[spanIndex] as number;
  const indent = Math.min(2, spans.depth[spanIndex] as number) * 7;
  const y = HEADER_HEIGHT + lane * laneHeight - frame.scrollTop + 7 + indent;
  const h = Math.max(14, laneHeight - 16 - indent);
  const x0 = LABEL_WIDTH + ((Math.max(V, startTicks) - V) / W) * plot;
  const x1 = LABEL_WIDTH + ((Math.min(V + W, endTicks) - V) / W) * plot;
  return { x: x0, y, w: Math.max(kMinSpanWidth, x1 - x0), h };
}

function drawSpanBox(ctx: TimelineContext, x: number, y: number, w: number, h: number): void {
  // Rounded corners only where they can show.
  if (w >= 8) ctx.roundRect(x, y, w, h, 3);
  else ctx.rect(x, y, w, h);
}

/** Spans wider than this carry their label. */
const kLabelMinWidth = 48;
/** Below this width a box is drawn as a plain rectangle and merged by pixel column. */
const kRoundMinWidth = 8;
const kAxisDivisions = 8;

/**
 * What drawing keeps from frame to frame: buffers reused so that a frame allocates nothing per span,
 * and the colours worked out so far. One per canvas.
 */
export class PaintScratch {
  /** Width of one character of the (monospaced) label font, measured once per frame. */
  labelCharWidth = 7;
  readonly markerRuns = new SpanRuns();
  /** Pixel columns of the plot covered by folded or narrow spans of one layer (1 = covered). */
  coverage = new Uint8Array(0);
  /** Each layer's cover laid out for the frame, and the pixel columns its boxes occupy (1 = drawn). */
  readonly layerRuns: SpanRuns[] = Array.from({ length: DRAW_LAYERS }, () => new SpanRuns());
  occupied: Uint8Array[] = [];
  /** Columns taken by the labels placed so far in the layer being drawn. */
  labelled = new Uint8Array(0);
  readonly boxTrack: number[] = [];
  readonly boxEntry: number[] = [];
  readonly wideEntries: number[] = [];
  /** Labels placed while the boxes are filled, drawn after them: text and its baseline position. */
  readonly labelText: string[] = [];
  readonly labelX: number[] = [];
  readonly labelY: number[] = [];
  readonly colors = new ColorMixer();
}

/**
 * Lays out the covers of one lane's layers and marks the columns each will draw, so that a label
 * can stop where a deeper layer's box will be drawn over it.
 */
function layoutLayers(scratch: PaintScratch, scene: TimelineScene, lane: number, win: TickWindow, plot: number): void {
  const columns = Math.ceil(plot) + kMinSpanWidth + 1;
  if ((scratch.occupied[0]?.length ?? 0) < columns)
    scratch.occupied = Array.from({ length: DRAW_LAYERS }, () => new Uint8Array(columns));
  for (let layer = 0; layer < DRAW_LAYERS; layer++) {
    const runs = scratch.layerRuns[layer] as SpanRuns;
    const occ = scratch.occupied[layer] as Uint8Array;
    occ.fill(0, 0, columns);
    const cover = scene.covers[lane]?.[layer];
    if (!cover) {
      runs.clear();
      continue;
    }
    layoutTrack(cover, win, plot, runs);
    for (let k = 0; k < runs.length; k++) {
      const x = (runs.x[k] as number) - LABEL_WIDTH;
      occ.fill(
        1,
        Math.max(0, Math.floor(x)),
        Math.min(columns, Math.ceil(x + Math.max(kMinSpanWidth, runs.width[k] as number))),
      );
    }
  }
}

/**
 * Pixels from canvas x (up to `limit`) that no layer deeper than `layer` draws over and that no
 * label already placed in this layer takes.
 */
function visibleFrom(scratch: PaintScratch, x: number, limit: number, layer: number): number {
  const { occupied, labelled } = scratch;
  const from = Math.max(0, Math.floor(x - LABEL_WIDTH));
  const to = Math.min(occupied[0]?.length ?? 0, from + Math.ceil(limit));
  for (let c = from; c < to; c++) {
    if (labelled[c] === 1) return c - from;
    for (let d = layer + 1; d < DRAW_LAYERS; d++) if ((occupied[d] as Uint8Array)[c] === 1) return c - from;
  }
  return limit;
}

/**
 * A filled box with its corners rounded by whole pixels (the top and bottom rows two pixels in, the
 * next rows one): five rectangles. Narrower than 8 pixels it is a plain rectangle.
 */
function fillBox(sink: RectSink, color: string, x: number, y: number, w: number, h: number): void {
  if (w < kRoundMinWidth || h < 6) {
    sink.fill(color, x, y, w, h);
    return;
  }
  sink.fill(color, x + 2, y, w - 4, 1);
  sink.fill(color, x + 1, y + 1, w - 2, 1);
  sink.fill(color, x, y + 2, w, h - 4);
  sink.fill(color, x + 1, y + h - 2, w - 2, 1);
  sink.fill(color, x + 2, y + h - 1, w - 4, 1);
}

/**
 * The label of a box, 5 pixels in, cut to the whole characters that fit in `room` pixels (the label
 * font is monospaced); answers the width placed.
 */
function placeBoxLabel(scratch: PaintScratch, text: string, x: number, y: number, room: number, h: number): number {
  const charWidth = scratch.labelCharWidth;
  const fits = Math.floor(room / charWidth);
  if (fits < 1) return 0;
  const shown = text.length > fits ? text.slice(0, fits) : text;
  scratch.labelText.push(shown);
  scratch.labelX.push(x + 5);
  scratch.labelY.push(y + h / 2 + 4);
  return shown.length * charWidth;
}

/**
 * One layer of one lane. Everything narrower than 8 pixels comes from the layer's cover: its
 * intervals (folded where narrower than a pixel) marked by pixel column and filled as plain
 * rectangles. Spans at least 8 pixels wide are found through the tracks' width trees, so the narrow
 * spans of a track are never visited, and filled as rounded boxes. Boxes are opaque in the layer's
 * colour, so a box nested in another box of its layer would not show: only the outermost box of
 * each cover interval is filled, and a cover interval covered whole by its box is left to it.
 * Labels are placed deepest first, each running until a deeper labelled span or a deeper layer's
 * box begins.
 */
function paintLayer(
  scratch: PaintScratch,
  sink: RectSink,
  scene: TimelineScene,
  lane: number,
  layer: number,
  laneTop: number,
  laneHeight: number,
  row: string,
  win: TickWindow,
  plot: number,
  stats: RenderStats,
): void {
  const cover = scene.covers[lane]?.[layer];
  const runs = scratch.layerRuns[layer] as SpanRuns;
  if (!cover || runs.length === 0) return;
  const V = win.start;
  const end = V + win.width;
  const scale = plot / win.width;
  const columns = Math.ceil(plot) + kMinSpanWidth + 1;
  if (scratch.coverage.length < columns) scratch.coverage = new Uint8Array(columns);
  else scratch.coverage.fill(0, 0, columns);
  const coverage = scratch.coverage;
  let covered = false;
  for (let k = 0; k < runs.length; k++) {
    const x = runs.x[k] as number;
    const w = runs.width[k] as number;
    const first = runs.index[k] as number;
    const count = runs.count[k] as number;
    stats.spans += (cover.members[first + count] as number) - (cover.members[first] as number);
    if (count === 1 && w >= kRoundMinWidth && cover.single[first] === 1) continue;
    const from = Math.max(0, Math.floor(x - LABEL_WIDTH));
    const to = Math.min(
      columns,
      Math.floor(x - LABEL_WIDTH + Math.max(kMinSpanWidth, w)) + (w > kMinSpanWidth ? 1 : 0),
    );
    coverage.fill(1, from, to);
    covered = true;
  }
  const color = scratch.colors.layerColor(spanColor(scene.spans, cover.spans[0] as number), layer, row, kSpanAlpha);
  const indent = layer * 7;
  const top = laneTop + 7 + indent;
  const h = Math.max(14, laneHeight - 16 - indent);
  if (covered) {
    let c = 0;
    while (c < columns) {
      if (coverage[c] === 0) {
        c++;
        continue;
      }
      const from = c;
      while (c < columns && coverage[c] === 1) c++;
      sink.fill(color, LABEL_WIDTH + from, top, c - from, h);
      stats.runs++;
    }
  }
  const minTicks = kRoundMinWidth / scale;
  const { boxTrack, boxEntry, wideEntries } = scratch;
  boxTrack.length = 0;
  boxEntry.length = 0;
  const tracks = scene.tracks[lane] ?? [];
  for (let t = 0; t < tracks.length; t++) {
    const track = tracks[t] as TimelineTrack;
    if (track.markers || drawLayerOf(track.depth) !== layer) continue;
    wideEntries.length = 0;
    widerThan(track, lowerBound(track.ends, V), upperBound(track.starts, end), minTicks, wideEntries);
    for (const j of wideEntries) {
      boxTrack.push(t);
      boxEntry.push(j);
      const s = track.starts[j] as number;
      const at = upperBound(cover.starts, s) - 1;
      if (cover.single[at] === 1 && cover.spans[at] !== track.spans[j]) continue;
      const e = track.ends[j] as number;
      const x0 = LABEL_WIDTH + ((s > V ? s : V) - V) * scale;
      const x1 = LABEL_WIDTH + ((e < end ? e : end) - V) * scale;
      fillBox(sink, color, x0, top, Math.max(kMinSpanWidth, x1 - x0), h);
      stats.runs++;
    }
  }

  if (scratch.labelled.length < columns) scratch.labelled = new Uint8Array(columns);
  else scratch.labelled.fill(0, 0, columns);
  const labelled = scratch.labelled;
  for (let k = boxTrack.length - 1; k >= 0; k--) {
    const track = tracks[boxTrack[k] as number] as TimelineTrack;
    const j = boxEntry[k] as number;
    const s = track.starts[j] as number;
    const e = track.ends[j] as number;
    const x0 = LABEL_WIDTH + ((s > V ? s : V) - V) * scale;
    const w = ((e < end ? e : end) - V) * scale + LABEL_WIDTH - x0;
    if (w <= kLabelMinWidth) continue;
    const label = spanLabel(scene.spans, track.spans[j] as number);
    const room = visibleFrom(scratch, x0 + 5, w - 9, layer);
    // A label cut to a few characters says nothing: whole, or at least five.
    if (room < Math.min(5, label.length) * scratch.labelCharWidth) continue;
    const placed = placeBoxLabel(scratch, label, x0, top, room, h);
    // From the span's own start, so a label around it ends where this span begins.
    const from = Math.max(0, Math.floor(x0 - LABEL_WIDTH));
    labelled.fill(1, from, Math.min(columns, Math.ceil(x0 + 5 - LABEL_WIDTH + placed)));
    stats.labels++;
  }
}

/** SLA markers of one track: translucent red boxes with a light outline, over the lane's spans. */
function drawMarkers(
  scratch: PaintScratch,
  ctx: TimelineContext,
  scene: TimelineScene,
  track: TimelineTrack,
  laneTop: number,
  laneHeight: number,
  win: TickWindow,
  plot: number,
  stats: RenderStats,
): void {
  const runs = scratch.markerRuns;
  layoutTrack(track, win, plot, runs);
  if (runs.length === 0) return;
  const top = laneTop + 7;
  const h = Math.max(14, laneHeight - 16);
  ctx.globalAlpha = kSpanAlpha;
  ctx.fillStyle = spanColor(scene.spans, runs.span[0] as number);
  ctx.beginPath();
  for (let k = 0; k < runs.length; k++) {
    drawSpanBox(ctx, runs.x[k] as number, top, Math.max(kMinSpanWidth, runs.width[k] as number), h);
    stats.runs++;
    stats.spans += runs.count[k] as number;
  }
  ctx.fill();
  ctx.globalAlpha = 1;
  ctx.strokeStyle = kSlaOutline;
  ctx.lineWidth = 1.5;
  ctx.stroke();
  ctx.fillStyle = kLabelColor;
  for (let k = 0; k < runs.length; k++) {
    const w = runs.width[k] as number;
    if (runs.count[k] !== 1 || w <= kLabelMinWidth) continue;
    const text = spanLabel(scene.spans, runs.span[k] as number);
    const fits = Math.floor((w - 9) / scratch.labelCharWidth);
    ctx.fillText(text.length > fits ? text.slice(0, fits) : text, (runs.x[k] as number) + 5, top + h / 2 + 4);
    stats.labels++;
  }
}

/**
 * Draws one frame of the swimlane canvas. The transform is reset first, so resizes and DPR changes
 * need nothing else. Opaque rectangles go to `sink` (by default straight through the context), text,
 * outlines and translucent marks through the context after them. A canvas passes the same `scratch`
 * to every frame.
 */
export function renderTimeline(
  ctx: TimelineContext,
  scene: TimelineScene,
  frame: TimelineFrame,
  sink: RectSink = new ContextRects(ctx),
  scratch: PaintScratch = new PaintScratch(),
): RenderStats {
  const stats: RenderStats = { runs: 0, spans: 0, labels: 0 };
  const palette = kTimelinePalettes[frame.theme];
  const { labelText, labelX, labelY } = scratch;
  const { width, height } = frame;
  const dpr = frame.devicePixelRatio > 0 ? frame.devicePixelRatio : 1;
  ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
  ctx.globalAlpha = 1;
  sink.begin(width, height, dpr);
  labelText.length = 0;
  labelX.length = 0;
  labelY.length = 0;

  const plot = plotWidth(width);
  const win = frame.window;
  const { laneHeight } = laneLayout(height, scene.lanes.length);
  const lanes = scene.lanes.length;
  const firstLane = Math.max(0, Math.floor(frame.scrollTop / laneHeight));
  const lastLane = Math.min(lanes - 1, Math.floor((frame.scrollTop + height - HEADER_HEIGHT) / laneHeight));

  // Background where no lane row is (the rows, header and label column cover the rest).
  const rowsEnd = HEADER_HEIGHT + lanes * laneHeight - frame.scrollTop;
  if (rowsEnd < height) sink.fill(palette.background, 0, Math.max(0, rowsEnd), width, height - Math.max(0, rowsEnd));

  // Lane rows; the hovered one tinted right of the label column.
  const rowColors: string[] = [];
  for (let i = firstLane; i <= lastLane; i++) {
    const y = HEADER_HEIGHT + i * laneHeight - frame.scrollTop;
    const row = i % 2 === 0 ? palette.evenLane : palette.oddLane;
    const plotRow = i === frame.hoveredLane ? scratch.colors.blend(kAccent, row, palette.hoverTint) : row;
    rowColors[i] = plotRow;
    sink.fill(plotRow, LABEL_WIDTH, y, width - LABEL_WIDTH, laneHeight);
    sink.fill(palette.grid, LABEL_WIDTH, y + laneHeight - 1, width - LABEL_WIDTH, 1);
  }
  // Grid lines of the axis, over the rows and under the spans.
  for (let j = 0; j <= kAxisDivisions; j++) {
    const x = Math.round(LABEL_WIDTH + (j / kAxisDivisions) * plot);
    sink.fill(palette.grid, x, HEADER_HEIGHT, 1, height - HEADER_HEIGHT);
  }

  // Spans, lane by lane, layer by layer; their labels are placed now and drawn below.
  ctx.font = kLabelFont;
  ctx.textAlign = "left";
  scratch.labelCharWidth = ctx.measureText("0").width || 7;
  for (let lane = firstLane; lane <= lastLane; lane++) {
    const laneTop = HEADER_HEIGHT + lane * laneHeight - frame.scrollTop;
    layoutLayers(scratch, scene, lane, win, plot);
    for (let layer = 0; layer < DRAW_LAYERS; layer++)
      paintLayer(scratch, sink, scene, lane, layer, laneTop, laneHeight, rowColors[lane] as string, win, plot, stats);
  }

  // The hovered span in its full colour.
  const hovered = frame.hoveredSpan >= 0 ? spanRect(scene, frame.hoveredSpan, frame, plot, laneHeight) : null;
  if (hovered && scene.spans.sla[frame.hoveredSpan] !== 1)
    fillBox(sink, spanColor(scene.spans, frame.hoveredSpan), hovered.x, hovered.y, hovered.w, hovered.h);

  // Label column and axis header last: scrolled lanes pass under them.
  sink.fill(palette.labelColumn, 0, HEADER_HEIGHT, LABEL_WIDTH, height - HEADER_HEIGHT);
  sink.fill(palette.header, 0, 0, width, HEADER_HEIGHT);
  sink.fill(palette.grid, 0, HEADER_HEIGHT - 1, width, 1);
  sink.finish(ctx);

  // Over the plot only: SLA markers, labels, the hovered and pinned marks.
  ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
  ctx.save();
  ctx.beginPath();
  ctx.rect(LABEL_WIDTH, HEADER_HEIGHT, width - LABEL_WIDTH, height - HEADER_HEIGHT);
  ctx.clip();
  ctx.fillStyle = kLabelColor;
  for (let k = 0; k < labelText.length; k++)
    ctx.fillText(labelText[k] as string, labelX[k] as number, labelY[k] as number);
  for (let lane = firstLane; lane <= lastLane; lane++) {
    const laneTop = HEADER_HEIGHT + lane * laneHeight - frame.scrollTop;
    for (const track of scene.tracks[lane] ?? [])
      if (track.markers) drawMarkers(scratch, ctx, scene, track, laneTop, laneHeight, win, plot, stats);
  }
  if (hovered) {
    if (scene.spans.sla[frame.hoveredSpan] === 1) {
      ctx.fillStyle = spanColor(scene.spans, frame.hoveredSpan);
      ctx.beginPath();
      drawSpanBox(ctx, hovered.x, hovered.y, hovered.w, hovered.h);
      ctx.fill();
      ctx.strokeStyle = kSlaOutline;
      ctx.lineWidth = 1.5;
      ctx.stroke();
    }
    if (hovered.w > kLabelMinWidth) {
      ctx.fillStyle = kLabelColor;
      const fits = Math.floor((hovered.w - 9) / scratch.labelCharWidth);
      const text = spanLabel(scene.spans, frame.hoveredSpan);
      ctx.fillText(text.length > fits ? text.slice(0, fits) : text, hovered.x + 5, hovered.y + hovered.h / 2 + 4);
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
  ctx.restore();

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
function drawAxisLabels(ctx: TimelineContext, frame: TimelineFrame, plot: number, palette: TimelinePalette): void {
  const win = frame.window;
  ctx.font = kAxisFont;
  ctx.fillStyle = palette.axisText;
  ctx.textAlign = "left";
  const labels: { text: string; left: number; right: number }[] = [];
  for (let j = 0; j <= kAxisDivisions; j++) {
    const x = LABEL_WIDTH + (j / kAxisDivisions) * plot;
    const text = frame.formatTick(Math.round(win.start + (j / kAxisDivisions) * win.width));
    const width = ctx.measureText(text).width;
    labels.push(
      j === kAxisDivisions ? { text, left: x - 4 - width, right: x - 4 } : { text, left: x + 4, right: x + 4 + width },
    );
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

function drawSelection(ctx: TimelineContext, frame: TimelineFrame, plot: number, palette: TimelinePalette): void {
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
