// Drawing of the swimlane canvas as a plain function of the scene, the window and the pointer state.
// Only spans inside the tick window are visited (binary search per track), and spans narrower than
// a pixel fold into one drawn run per lane, depth and pixel column, so a frame costs about the same
// at a thousand spans as at a million.

import type { TimelineScene, TimelineTrack } from "../../model/analysis/timeline_index.ts";
import { DRAW_LAYERS, drawLayerOf, lowerBound, upperBound, widerThan } from "../../model/analysis/timeline_index.ts";
import type { TimelineSpan } from "../../model/analysis/timeline_spans.ts";
import type { TickWindow } from "./viewport.ts";
import { ContextRects } from "./rect_sink.ts";
import type { RectSink } from "./rect_sink.ts";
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
/** The hovered lane's tint over its row: accent blue at this opacity by theme. */
const kHoverTint: Record<TimelineTheme, number> = { light: 0.08, dark: 0.12 };

function rgbOf(hex: string): [number, number, number] {
  const v = Number.parseInt(hex.slice(1, 7), 16);
  return [(v >> 16) & 255, (v >> 8) & 255, v & 255];
}

function hexOf(rgb: readonly number[]): string {
  return (
    "#" +
    rgb
      .map((c) =>
        Math.round(Math.min(255, Math.max(0, c)))
          .toString(16)
          .padStart(2, "0"),
      )
      .join("")
  );
}

const blends = new Map<string, string>();

/** `color` at opacity `alpha` over the opaque `under`, as one opaque colour. */
function blend(color: string, under: string, alpha: number): string {
  const key = `${color}${under}${alpha}`;
  let out = blends.get(key);
  if (out === undefined) {
    const a = rgbOf(color);
    const b = rgbOf(under);
    out = hexOf(a.map((c, i) => c * alpha + (b[i] as number) * (1 - alpha)));
    blends.set(key, out);
  }
  return out;
}

/**
 * The fill of a span layer: the span colour at 85 % opacity over the layer below (the lane's row
 * for layer 0), as opaque colours. Deeper spans lie over their parents, so this is what blending
 * each box would show, at the price of opaque fills (much cheaper to rasterise than blended ones).
 */
function layerColor(color: string, layer: number, row: string): string {
  let under = row;
  for (let l = 0; l <= layer; l++) under = blend(color, under, kSpanAlpha);
  return under;
}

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
  /** Index of the run's first entry in its track. */
  index: number[] = [];
  /** Entries in the run. */
  count: number[] = [];
  length = 0;

  clear(): void {
    this.length = 0;
  }

  push(x: number, width: number, span: number, index: number, count: number): void {
    const k = this.length++;
    this.x[k] = x;
    this.width[k] = width;
    this.span[k] = span;
    this.index[k] = index;
    this.count[k] = count;
  }
}

/** Disjoint entries sorted by start: a track, or a layer's cover. */
export type SortedEntries = Pick<TimelineTrack, "starts" | "ends" | "spans">;

/**
 * First index from `lo` whose value is >= `x`, by galloping: the answer is usually a few entries on,
 * so doubling steps find its range before a binary search within it.
 */
function gallopTo(values: Float64Array, x: number, lo: number, hi: number): number {
  let step = 1;
  let bound = lo;
  while (bound < hi && (values[bound] as number) < x) {
    lo = bound + 1;
    bound += step;
    step *= 2;
  }
  return lowerBound(values, x, lo, Math.min(bound, hi));
}

/**
 * The runs of `track` inside `win` on a plot `plot` pixels wide starting at x = LABEL_WIDTH.
 * A span at least a pixel wide is its own run (the width it covers, before the 3-pixel minimum).
 * Spans narrower than a pixel fold with the spans that follow in the same pixel column, and with the
 * folded runs that touch their drawn extent, into one run.
 */
export function layoutTrack(track: SortedEntries, win: TickWindow, plot: number, out: SpanRuns): void {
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
      out.push(x0, x1 - x0, track.spans[i] as number, i, 1);
      foldRight = -Infinity;
      i++;
      continue;
    }
    // Spans i..j-1 start in this pixel column; all but the last end before the next one starts,
    // so they lie inside the column. The last joins them when it ends inside the column too.
    const column = Math.floor(x0);
    const columnEnd = V + (column + 1 - LABEL_WIDTH) / scale;
    const j = gallopTo(starts, columnEnd, i + 1, stop);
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
      out.push(x0, right - x0, track.spans[i] as number, i, count);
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

/** Width of one character of the (monospaced) label font, measured once per frame. */
let labelCharWidth = 7;

const sharedRuns = new SpanRuns();
/** Pixel columns of the plot covered by folded or narrow spans of one layer (1 = covered). */
let coverage = new Uint8Array(0);

/** Each layer's cover laid out for the frame, and the pixel columns its boxes occupy (1 = drawn). */
const layerRuns: SpanRuns[] = Array.from({ length: DRAW_LAYERS }, () => new SpanRuns());
let occupied: Uint8Array[] = [];

/**
 * Lays out the covers of one lane's layers and marks the columns each will draw, so that a label
 * can stop where a deeper layer's box will be drawn over it.
 */
function layoutLayers(scene: TimelineScene, lane: number, win: TickWindow, plot: number): void {
  const columns = Math.ceil(plot) + kMinSpanWidth + 1;
  if ((occupied[0]?.length ?? 0) < columns)
    occupied = Array.from({ length: DRAW_LAYERS }, () => new Uint8Array(columns));
  for (let layer = 0; layer < DRAW_LAYERS; layer++) {
    const runs = layerRuns[layer] as SpanRuns;
    const occ = occupied[layer] as Uint8Array;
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
function visibleFrom(x: number, limit: number, layer: number): number {
  const from = Math.max(0, Math.floor(x - LABEL_WIDTH));
  const to = Math.min(occupied[0]?.length ?? 0, from + Math.ceil(limit));
  for (let c = from; c < to; c++) {
    if (labelled[c] === 1) return c - from;
    for (let d = layer + 1; d < DRAW_LAYERS; d++) if ((occupied[d] as Uint8Array)[c] === 1) return c - from;
  }
  return limit;
}

/** Columns taken by the labels placed so far in the layer being drawn. */
let labelled = new Uint8Array(0);
const boxTrack: number[] = [];
const boxEntry: number[] = [];

/** Below this width a box is drawn as a plain rectangle and merged by pixel column. */
const kRoundMinWidth = 8;
const wideEntries: number[] = [];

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

/** Labels placed while the boxes are filled, drawn after them: text and its baseline position. */
const labelText: string[] = [];
const labelX: number[] = [];
const labelY: number[] = [];

function placeLabel(text: string, x: number, baseline: number): void {
  labelText.push(text);
  labelX.push(x);
  labelY.push(baseline);
}

/**
 * The label of a box, 5 pixels in, cut to the whole characters that fit in `room` pixels (the label
 * font is monospaced); answers the width placed.
 */
function placeBoxLabel(text: string, x: number, y: number, room: number, h: number): number {
  const fits = Math.floor(room / labelCharWidth);
  if (fits < 1) return 0;
  const shown = text.length > fits ? text.slice(0, fits) : text;
  placeLabel(shown, x + 5, y + h / 2 + 4);
  return shown.length * labelCharWidth;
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
  const runs = layerRuns[layer] as SpanRuns;
  if (!cover || runs.length === 0) return;
  const V = win.start;
  const end = V + win.width;
  const scale = plot / win.width;
  const columns = Math.ceil(plot) + kMinSpanWidth + 1;
  if (coverage.length < columns) coverage = new Uint8Array(columns);
  else coverage.fill(0, 0, columns);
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
  const color = layerColor((scene.spans[cover.spans[0] as number] as TimelineSpan).color, layer, row);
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

  if (labelled.length < columns) labelled = new Uint8Array(columns);
  else labelled.fill(0, 0, columns);
  for (let k = boxTrack.length - 1; k >= 0; k--) {
    const track = tracks[boxTrack[k] as number] as TimelineTrack;
    const j = boxEntry[k] as number;
    const s = track.starts[j] as number;
    const e = track.ends[j] as number;
    const x0 = LABEL_WIDTH + ((s > V ? s : V) - V) * scale;
    const w = ((e < end ? e : end) - V) * scale + LABEL_WIDTH - x0;
    if (w <= kLabelMinWidth) continue;
    const label = (scene.spans[track.spans[j] as number] as TimelineSpan).label;
    const room = visibleFrom(x0 + 5, w - 9, layer);
    // A label cut to a few characters says nothing: whole, or at least five.
    if (room < Math.min(5, label.length) * labelCharWidth) continue;
    const placed = placeBoxLabel(label, x0, top, room, h);
    // From the span's own start, so a label around it ends where this span begins.
    const from = Math.max(0, Math.floor(x0 - LABEL_WIDTH));
    labelled.fill(1, from, Math.min(columns, Math.ceil(x0 + 5 - LABEL_WIDTH + placed)));
    stats.labels++;
  }
}

/** SLA markers of one track: translucent red boxes with a light outline, over the lane's spans. */
function drawMarkers(
  ctx: TimelineContext,
  scene: TimelineScene,
  track: TimelineTrack,
  laneTop: number,
  laneHeight: number,
  win: TickWindow,
  plot: number,
  stats: RenderStats,
): void {
  const runs = sharedRuns;
  layoutTrack(track, win, plot, runs);
  if (runs.length === 0) return;
  const top = laneTop + 7;
  const h = Math.max(14, laneHeight - 16);
  ctx.globalAlpha = kSpanAlpha;
  ctx.fillStyle = (scene.spans[runs.span[0] as number] as TimelineSpan).color;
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
    const text = (scene.spans[runs.span[k] as number] as TimelineSpan).label;
    const fits = Math.floor((w - 9) / labelCharWidth);
    ctx.fillText(text.length > fits ? text.slice(0, fits) : text, (runs.x[k] as number) + 5, top + h / 2 + 4);
    stats.labels++;
  }
}

/**
 * Draws one frame of the swimlane canvas. The transform is reset first, so resizes and DPR changes
 * need nothing else. Opaque rectangles go to `sink` (by default straight through the context), text,
 * outlines and translucent marks through the context after them.
 */
export function renderTimeline(
  ctx: TimelineContext,
  scene: TimelineScene,
  frame: TimelineFrame,
  sink: RectSink = new ContextRects(ctx),
): RenderStats {
  const stats: RenderStats = { runs: 0, spans: 0, labels: 0 };
  const palette = kPalettes[frame.theme];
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
    const plotRow = i === frame.hoveredLane ? blend(kAccent, row, kHoverTint[frame.theme]) : row;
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
  labelCharWidth = ctx.measureText("0").width || 7;
  for (let lane = firstLane; lane <= lastLane; lane++) {
    const laneTop = HEADER_HEIGHT + lane * laneHeight - frame.scrollTop;
    layoutLayers(scene, lane, win, plot);
    for (let layer = 0; layer < DRAW_LAYERS; layer++)
      paintLayer(sink, scene, lane, layer, laneTop, laneHeight, rowColors[lane] as string, win, plot, stats);
  }

  // The hovered span in its full colour.
  const hovered = frame.hoveredSpan >= 0 ? spanRect(scene, frame.hoveredSpan, frame, plot, laneHeight) : null;
  const hoveredSpan = hovered ? (scene.spans[frame.hoveredSpan] as TimelineSpan) : null;
  if (hovered && hoveredSpan && !hoveredSpan.isSlaBreach)
    fillBox(sink, hoveredSpan.color, hovered.x, hovered.y, hovered.w, hovered.h);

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
      if (track.markers) drawMarkers(ctx, scene, track, laneTop, laneHeight, win, plot, stats);
  }
  if (hovered && hoveredSpan) {
    if (hoveredSpan.isSlaBreach) {
      ctx.fillStyle = hoveredSpan.color;
      ctx.beginPath();
      drawSpanBox(ctx, hovered.x, hovered.y, hovered.w, hovered.h);
      ctx.fill();
      ctx.strokeStyle = kSlaOutline;
      ctx.lineWidth = 1.5;
      ctx.stroke();
    }
    if (hovered.w > kLabelMinWidth) {
      ctx.fillStyle = kLabelColor;
      const fits = Math.floor((hovered.w - 9) / labelCharWidth);
      const text = hoveredSpan.label;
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
