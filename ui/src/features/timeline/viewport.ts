// The timeline's window onto its tick range and the pixel geometry of the swimlane canvas. Zoom is
// 1..128; pan (0..1) says where the window sits inside the full range. Every operation answers a new
// view already clamped, so no caller can push the window outside the range.

export const MAX_TIMELINE_ZOOM = 128;
/** Width of the lane caption column (CSS pixels). */
export const LABEL_WIDTH = 210;
/** Height of the axis header band. */
export const HEADER_HEIGHT = 28;
/** Space kept below the last lane. */
export const FOOTER_GAP = 8;
export const MIN_LANE_HEIGHT = 46;
/** Height of the canvas area. */
export const CANVAS_HEIGHT = 360;
/** Right margin of the plot. */
const kPlotMargin = 16;
/** Zoom factor of one wheel step, of a key press and of the zoom buttons. */
export const WHEEL_ZOOM_STEP = 1.25;
export const BUTTON_ZOOM_STEP = 1.5;
/** A pointer drag at least this wide zooms to the band; a narrower one is a click. */
export const MIN_ZOOM_DRAG = 8;

export interface TimelineRange {
  readonly firstTick: number;
  readonly lastTick: number;
}

export interface TimelineView {
  readonly zoom: number;
  readonly pan: number;
}

export interface TickWindow {
  /** First tick shown. */
  readonly start: number;
  /** Ticks shown across the plot. */
  readonly width: number;
}

export const INITIAL_VIEW: TimelineView = { zoom: 1, pan: 0 };

export function clamp(value: number, lo: number, hi: number): number {
  return value < lo ? lo : value > hi ? hi : value;
}

/** Full range F: at least 100 ticks. */
export function fullTicks(range: TimelineRange): number {
  return Math.max(100, range.lastTick - range.firstTick);
}

export function tickWindow(range: TimelineRange, view: TimelineView): TickWindow {
  const full = fullTicks(range);
  const width = full / view.zoom;
  return { start: range.firstTick + view.pan * Math.max(0, full - width), width };
}

/** Plot width P for a canvas of `canvasWidth` CSS pixels. */
export function plotWidth(canvasWidth: number): number {
  return Math.max(100, canvasWidth - LABEL_WIDTH - kPlotMargin);
}

/** Tick under canvas x. */
export function tickAt(x: number, win: TickWindow, plot: number): number {
  return win.start + ((x - LABEL_WIDTH) / plot) * win.width;
}

/** Canvas x of a tick. */
export function xOfTick(tick: number, win: TickWindow, plot: number): number {
  return LABEL_WIDTH + ((tick - win.start) / win.width) * plot;
}

/** A view normalised to the allowed zoom and pan; zoom 1 always has pan 0. */
export function clampView(view: TimelineView): TimelineView {
  const zoom = clamp(Number.isFinite(view.zoom) ? view.zoom : 1, 1, MAX_TIMELINE_ZOOM);
  if (zoom === 1) return INITIAL_VIEW;
  return { zoom, pan: clamp(Number.isFinite(view.pan) ? view.pan : 0, 0, 1) };
}

/** The pan that puts the window start at `start`, with window width `width`. */
function panFor(range: TimelineRange, start: number, width: number): number {
  const slack = fullTicks(range) - width;
  return slack <= 0 ? 0 : clamp((start - range.firstTick) / slack, 0, 1);
}

/** Zoom by `factor` keeping pan (the zoom buttons). */
export function zoomBy(view: TimelineView, factor: number): TimelineView {
  return clampView({ zoom: view.zoom * factor, pan: view.pan });
}

/**
 * Zoom by `factor` about the plot fraction `c` (0 left edge, 1 right edge): the tick there stays
 * put unless the window would leave the full range. Answers `view` itself when the zoom is already
 * at its limit.
 */
export function zoomAt(range: TimelineRange, view: TimelineView, c: number, factor: number): TimelineView {
  const zoom = clamp(view.zoom * factor, 1, MAX_TIMELINE_ZOOM);
  if (zoom === view.zoom) return view;
  if (zoom === 1) return INITIAL_VIEW;
  const full = fullTicks(range);
  const win = tickWindow(range, view);
  const at = clamp(c, 0, 1);
  const anchor = win.start + at * win.width;
  const width = full / zoom;
  // The lower bound wins when the window is wider than what is left of the range.
  const start = Math.max(range.firstTick, Math.min(anchor - at * width, range.lastTick - width));
  return { zoom, pan: panFor(range, start, width) };
}

/** Pan by `ticks` (positive moves the window later); nothing at zoom 1. */
export function panByTicks(range: TimelineRange, view: TimelineView, ticks: number): TimelineView {
  const full = fullTicks(range);
  const width = full / view.zoom;
  if (full <= width || ticks === 0 || !Number.isFinite(ticks)) return view;
  return { zoom: view.zoom, pan: clamp(view.pan + ticks / (full - width), 0, 1) };
}

/** Pan by a pointer or wheel distance in plot pixels. */
export function panByPixels(range: TimelineRange, view: TimelineView, pixels: number, plot: number): TimelineView {
  const width = fullTicks(range) / view.zoom;
  return panByTicks(range, view, (pixels / plot) * width);
}

/** Zoom so that ticks a..b fill the plot (at most 128x). */
export function zoomToTicks(range: TimelineRange, a: number, b: number): TimelineView {
  const full = fullTicks(range);
  const lo = Math.min(a, b);
  const span = Math.max(1, Math.abs(b - a));
  const zoom = clamp(full / span, 1, MAX_TIMELINE_ZOOM);
  if (zoom === 1) return INITIAL_VIEW;
  return { zoom, pan: panFor(range, lo, full / zoom) };
}

/** The smallest pan change that brings ticks a..b into the window (centred when it does not fit). */
export function revealTicks(range: TimelineRange, view: TimelineView, a: number, b: number): TimelineView {
  const win = tickWindow(range, view);
  if (a >= win.start && b <= win.start + win.width) return view;
  const start = b - a >= win.width ? (a + b) / 2 - win.width / 2 : a < win.start ? a : b - win.width;
  const pan = panFor(range, start, win.width);
  return pan === view.pan ? view : { zoom: view.zoom, pan };
}

export interface LaneLayout {
  /** Height of one lane. */
  readonly laneHeight: number;
  /** Height of everything drawn: header, lanes and the gap below them; scrolls when above the area. */
  readonly contentHeight: number;
}

/**
 * Lanes share the area below the header, each at least 46 pixels high; lanes that do not fit make
 * the content taller than the area, and the area scrolls.
 */
export function laneLayout(areaHeight: number, laneCount: number): LaneLayout {
  const laneHeight = Math.max(MIN_LANE_HEIGHT, (areaHeight - HEADER_HEIGHT - FOOTER_GAP) / Math.max(1, laneCount));
  return { laneHeight, contentHeight: Math.max(areaHeight, HEADER_HEIGHT + laneCount * laneHeight + FOOTER_GAP) };
}
