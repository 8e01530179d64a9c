// The swimlane plot's pointer gestures: hovering lanes and spans, a click that pins, a drag that
// zooms to the band it selects, and a pan by middle button or Shift+drag. The gestures read the
// canvas's latest props and view through refs (a drag outlives renders) and change the view through
// the canvas's `setView`.

import type { PointerEvent, RefObject } from "react";

import type { TimelineScene } from "../../model/analysis/timeline_index.ts";
import { hitTest } from "./hit_test.ts";
import type { TimelineHit } from "./hit_test.ts";
import { cursorOf, dragZoom } from "./selectors.ts";
import type { TimelineView } from "./viewport.ts";
import { LABEL_WIDTH, clamp, panByPixels, plotWidth, tickWindow } from "./viewport.ts";

export type Drag =
  | { kind: "pan"; startX: number; startView: TimelineView; pointer: number }
  | { kind: "select"; startX: number; currentX: number; pointer: number };

/** What the gestures read and change of the canvas. */
export interface PlotRefs {
  latest: RefObject<{
    scene: TimelineScene;
    hoveredSpan: number;
    hoveredLane: number;
    onHover: (hit: TimelineHit) => void;
    onClickSpan: (span: number) => void;
  }>;
  /** The view, ahead of the props while several steps arrive within one frame. */
  view: RefObject<TimelineView>;
  scrollTop: RefObject<number>;
  drag: RefObject<Drag | null>;
  /** The canvas's CSS size as last measured (no layout read). */
  size: () => { width: number; height: number };
  setView: (next: TimelineView) => void;
  /** Asks for a redraw. */
  schedule: () => void;
}

type CanvasPointer = PointerEvent<HTMLCanvasElement>;

/** The canvas's pointer handlers, and `hover` for the lane captions. */
export function plotPointer(plot: PlotRefs) {
  const { latest, view: viewRef, scrollTop, drag, size: sizeOf, setView, schedule } = plot;
  const geometryOf = () => ({
    ...sizeOf(),
    scrollTop: scrollTop.current,
    window: tickWindow(latest.current.scene, viewRef.current),
  });

  const pointAt = (e: CanvasPointer): { x: number; y: number } => {
    const rect = e.currentTarget.getBoundingClientRect();
    return { x: e.clientX - rect.left, y: e.clientY - rect.top };
  };

  const hover = (hit: TimelineHit): void => {
    const p = latest.current;
    if (hit.span !== p.hoveredSpan || hit.lane !== p.hoveredLane) p.onHover(hit);
  };

  const setCursor = (canvas: HTMLCanvasElement, cursor: string): void => {
    if (canvas.style.cursor !== cursor) canvas.style.cursor = cursor;
  };

  const onPointerDown = (e: CanvasPointer): void => {
    const { x } = pointAt(e);
    if (x < LABEL_WIDTH) return;
    if (e.button === 1 || (e.shiftKey && e.button === 0)) {
      e.preventDefault();
      drag.current = { kind: "pan", startX: x, startView: viewRef.current, pointer: e.pointerId };
      setCursor(e.currentTarget, "grabbing");
    } else if (e.button === 0) {
      drag.current = { kind: "select", startX: x, currentX: x, pointer: e.pointerId };
    } else {
      return;
    }
    try {
      e.currentTarget.setPointerCapture(e.pointerId);
    } catch {
      // A pointer that is no longer active cannot be captured; the drag still ends on release.
    }
  };

  const onPointerMove = (e: CanvasPointer): void => {
    const canvas = e.currentTarget;
    const { x, y } = pointAt(e);
    const d = drag.current;
    if (d?.kind === "pan") {
      setView(panByPixels(latest.current.scene, d.startView, -(x - d.startX), plotWidth(sizeOf().width)));
      return;
    }
    if (d?.kind === "select") {
      d.currentX = clamp(x, LABEL_WIDTH, sizeOf().width);
      schedule();
    }
    const hit = hitTest(latest.current.scene, geometryOf(), x, y);
    hover(hit);
    setCursor(canvas, cursorOf(hit));
  };

  const endDrag = (e: CanvasPointer, cancelled: boolean): void => {
    const canvas = e.currentTarget;
    const d = drag.current;
    if (!d || d.pointer !== e.pointerId) return;
    drag.current = null;
    if (canvas.hasPointerCapture(e.pointerId)) canvas.releasePointerCapture(e.pointerId);
    if (d.kind === "pan") {
      setCursor(canvas, "crosshair");
      return;
    }
    schedule();
    if (cancelled) return;
    const zoomed = dragZoom(latest.current.scene, viewRef.current, d.startX, d.currentX, sizeOf().width);
    if (zoomed) {
      setView(zoomed);
      return;
    }
    const { x, y } = pointAt(e);
    latest.current.onClickSpan(hitTest(latest.current.scene, geometryOf(), x, y).span);
  };

  const onPointerLeave = (): void => {
    if (drag.current) return;
    hover({ lane: -1, span: -1 });
  };

  return {
    hover,
    handlers: {
      onPointerDown,
      onPointerMove,
      onPointerUp: (e: CanvasPointer) => endDrag(e, false),
      onPointerCancel: (e: CanvasPointer) => endDrag(e, true),
      onPointerLeave,
    },
  };
}
