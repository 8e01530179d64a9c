// What the timeline view derives from its scene, its view and the pointer, apart from React: the
// view a key, a wheel step or a drag asks for, the pin a click leaves, the span the inspector shows
// and the texts around the canvas.

import type { TimelineRequest } from "../../core/state.ts";
import type { TimelineLane, TimelineScene } from "../../model/analysis/timeline_index.ts";
import { spanAt } from "../../model/analysis/timeline_spans.ts";
import type { TimelineSpan } from "../../model/analysis/timeline_spans.ts";
import { NO_HIT } from "./hit_test.ts";
import type { TimelineHit } from "./hit_test.ts";
import type { TickWindow, TimelineRange, TimelineView } from "./viewport.ts";
import {
  BUTTON_ZOOM_STEP,
  INITIAL_VIEW,
  LABEL_WIDTH,
  MIN_ZOOM_DRAG,
  WHEEL_ZOOM_STEP,
  clamp,
  panByPixels,
  panByTicks,
  plotWidth,
  tickAt,
  tickWindow,
  zoomAt,
  zoomBy,
  zoomToTicks,
} from "./viewport.ts";

/**
 * A pinned span, kept as the span itself so a new stream does not silently change what is shown; it
 * is marked on the canvas only in the scene it was pinned in.
 */
export interface Pin {
  span: TimelineSpan;
  index: number;
  scene: TimelineScene;
}

/** The hovered lane and span, kept with the scene they were hovered in. */
export interface Hover {
  scene: TimelineScene;
  hit: TimelineHit;
}

/** The hover of `scene`: nothing when it was hovered in another. */
export function hitIn(hover: Hover, scene: TimelineScene): TimelineHit {
  return hover.scene === scene ? hover.hit : NO_HIT;
}

/** The pinned span's index in `scene`, or -1. */
export function pinnedIndexIn(pin: Pin | null, scene: TimelineScene): number {
  return pin && pin.scene === scene ? pin.index : -1;
}

/** Pins span `index` of `scene`, or unpins it when it is the one pinned there. */
export function togglePin(pin: Pin | null, scene: TimelineScene, index: number): Pin | null {
  return pinnedIndexIn(pin, scene) === index ? null : { span: spanAt(scene.spans, index), index, scene };
}

/** The span the inspector shows: the pinned one, else the hovered one, else none. */
export function shownSpan(pin: Pin | null, hoveredSpan: number, scene: TimelineScene): TimelineSpan | null {
  if (pin) return pin.span;
  return hoveredSpan >= 0 && hoveredSpan < scene.spans.length ? spanAt(scene.spans, hoveredSpan) : null;
}

/** The view after a request of the palette's timeline actions. */
export function requestedView(view: TimelineView, request: TimelineRequest): TimelineView {
  if (request === "reset") return INITIAL_VIEW;
  return zoomBy(view, request === "zoom-in" ? BUTTON_ZOOM_STEP : 1 / BUTTON_ZOOM_STEP);
}

/** The ticks a window shows, as "start to end". */
export function windowText(win: TickWindow, formatTick: (ticks: number) => string): string {
  return `${formatTick(win.start)} to ${formatTick(win.start + win.width)}`;
}

/** The text in place of the canvas when a stream has no spans to draw. */
export function noSpansText(events: number): string {
  return events === 0
    ? "No decoded timeline events are available. Load a .stream or .stfr file with timeline events."
    : "No timeline spans can be displayed from these events. Most spans require matching start and end events; some event types do not produce spans.";
}

export function laneCaption(lane: TimelineLane): string {
  return `${lane.spanCount} ${lane.spanCount === 1 ? "span" : "spans"}`;
}

/** The pointer's cursor over a hit: a span can be pinned, a lane drag-selected. */
export function cursorOf(hit: TimelineHit): string {
  return hit.span >= 0 ? "pointer" : hit.lane >= 0 ? "crosshair" : "default";
}

/** Key presses pan by this share of the window (Shift: a whole window). */
const kKeyPanShare = 0.1;

/** What a key press on the canvas asks for; null for a key the canvas leaves alone. */
export type KeyGesture = { kind: "view"; view: TimelineView } | { kind: "reset" } | { kind: "unpin" } | null;

export function keyGesture(range: TimelineRange, view: TimelineView, key: string, shift: boolean): KeyGesture {
  const pan = (share: number): KeyGesture => ({
    kind: "view",
    view: panByTicks(range, view, share * tickWindow(range, view).width),
  });
  switch (key) {
    case "+":
    case "=":
      return { kind: "view", view: zoomAt(range, view, 0.5, WHEEL_ZOOM_STEP) };
    case "-":
    case "_":
      return { kind: "view", view: zoomAt(range, view, 0.5, 1 / WHEEL_ZOOM_STEP) };
    case "ArrowLeft":
      return pan(-(shift ? 1 : kKeyPanShare));
    case "ArrowRight":
      return pan(shift ? 1 : kKeyPanShare);
    case "Home":
      return { kind: "view", view: view.zoom === 1 ? view : { zoom: view.zoom, pan: 0 } };
    case "End":
      return { kind: "view", view: view.zoom === 1 ? view : { zoom: view.zoom, pan: 1 } };
    case "0":
      return { kind: "reset" };
    case "Escape":
      return { kind: "unpin" };
    default:
      return null;
  }
}

/** A wheel step over the canvas: `x` from its left edge, `width` its CSS width. */
export interface WheelStep {
  x: number;
  width: number;
  deltaX: number;
  deltaY: number;
  shiftKey: boolean;
}

/**
 * What a wheel step does: a horizontal step (or Shift) pans, a vertical one over the plot zooms at
 * the pointer. `prevent`: the page must not scroll; `view`: the new view, if any. A vertical step
 * over the lane captions scrolls the lanes.
 */
export function wheelGesture(
  range: TimelineRange,
  view: TimelineView,
  step: WheelStep,
): { prevent: boolean; view: TimelineView | null } {
  const plot = plotWidth(step.width);
  if (step.shiftKey || Math.abs(step.deltaX) > Math.abs(step.deltaY)) {
    const d = step.shiftKey ? step.deltaY || step.deltaX : step.deltaX;
    return { prevent: true, view: d !== 0 ? panByPixels(range, view, d, plot) : null };
  }
  if (step.x < LABEL_WIDTH) return { prevent: false, view: null };
  if (step.deltaY === 0) return { prevent: true, view: null };
  const c = clamp((step.x - LABEL_WIDTH) / plot, 0, 1);
  return { prevent: true, view: zoomAt(range, view, c, step.deltaY < 0 ? WHEEL_ZOOM_STEP : 1 / WHEEL_ZOOM_STEP) };
}

/**
 * The view a drag from `startX` to `endX` zooms to (the band between them inside the plot), or null
 * when the band is too narrow: the drag is then a click.
 */
export function dragZoom(
  range: TimelineRange,
  view: TimelineView,
  startX: number,
  endX: number,
  width: number,
): TimelineView | null {
  const left = Math.max(LABEL_WIDTH, Math.min(startX, endX));
  const right = Math.min(width, Math.max(startX, endX));
  if (right - left < MIN_ZOOM_DRAG) return null;
  const win = tickWindow(range, view);
  const plot = plotWidth(width);
  return zoomToTicks(range, tickAt(left, win, plot), tickAt(right, win, plot));
}
