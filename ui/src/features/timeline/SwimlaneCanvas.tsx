// The swimlane's canvas area: lane captions over the left column, the canvas behind, and every
// pointer, wheel and key gesture of the plot. Drawing is renderTimeline and hit testing hitTest; this
// component only keeps them fed. The canvas is a CanvasSurface: redraws are coalesced to one per
// animation frame and happen on any change of what is drawn, on a resize and on a change of the
// device pixel ratio.

import { useCallback, useEffect, useLayoutEffect, useRef } from "react";
import type { KeyboardEvent, PointerEvent, UIEvent } from "react";

import { CanvasSurface } from "../../widgets/CanvasSurface.tsx";
import type { CanvasSurfaceHandle, SurfaceSize } from "../../widgets/CanvasSurface.tsx";
import type { TimelineScene } from "../../model/analysis/timeline_index.ts";
import type { TimelineLane } from "../../model/analysis/timeline_index.ts";
import { hitTest } from "./hit_test.ts";
import type { TimelineHit } from "./hit_test.ts";
import { PixelRects } from "./rect_sink.ts";
import { PaintScratch, renderTimeline } from "./render.ts";
import type { TimelineTheme } from "./timeline_palette.ts";
import type { TimelineRange, TimelineView } from "./viewport.ts";
import {
  CANVAS_HEIGHT,
  INITIAL_VIEW,
  LABEL_WIDTH,
  MIN_ZOOM_DRAG,
  WHEEL_ZOOM_STEP,
  clamp,
  laneLayout,
  panByPixels,
  panByTicks,
  plotWidth,
  tickAt,
  tickWindow,
  zoomAt,
  zoomToTicks,
} from "./viewport.ts";

export interface SwimlaneCanvasProps {
  scene: TimelineScene;
  view: TimelineView;
  theme: TimelineTheme;
  hoveredSpan: number;
  hoveredLane: number;
  pinnedSpan: number;
  formatTick: (ticks: number) => string;
  onView: (view: TimelineView) => void;
  onHover: (hit: TimelineHit) => void;
  /** A click on the plot: the span under the pointer, or -1. */
  onClickSpan: (span: number) => void;
  /** Double-click or the reset key: zoom 1, pan 0, nothing pinned. */
  onReset: () => void;
  /** Escape: nothing pinned. */
  onUnpin: () => void;
}

type Drag =
  | { kind: "pan"; startX: number; startView: TimelineView; pointer: number }
  | { kind: "select"; startX: number; currentX: number; pointer: number };

/** Key presses pan by this share of the window (Shift: a whole window). */
const kKeyPanShare = 0.1;

function laneCaption(lane: TimelineLane): string {
  return `${lane.spanCount} ${lane.spanCount === 1 ? "span" : "spans"}`;
}

/** Spans are opaque over opaque rows: the canvas needs no alpha channel. */
const kContextOptions: CanvasRenderingContext2DSettings = { alpha: false };

export function SwimlaneCanvas(props: SwimlaneCanvasProps) {
  const surface = useRef<CanvasSurfaceHandle>(null);
  // The latest props, for drawing and for native listeners; `view` runs ahead of the props while
  // several wheel steps arrive within one frame.
  const latest = useRef(props);
  const viewRef = useRef(props.view);
  const scrollTop = useRef(0);
  const drag = useRef<Drag | null>(null);
  // Rows and span boxes are written into one pixel buffer per frame (see rect_sink.ts); the drawing's
  // buffers are kept from frame to frame.
  const pixels = useRef<PixelRects | null>(null);
  const scratch = useRef<PaintScratch | null>(null);

  const range: TimelineRange = props.scene;
  const { laneHeight, contentHeight } = laneLayout(CANVAS_HEIGHT, props.scene.lanes.length);

  const draw = useCallback((ctx: CanvasRenderingContext2D, size: SurfaceSize) => {
    const p = latest.current;
    const d = drag.current;
    pixels.current ??= new PixelRects();
    scratch.current ??= new PaintScratch();
    renderTimeline(
      ctx,
      p.scene,
      {
        width: size.width,
        height: size.height,
        devicePixelRatio: size.pixelRatio,
        theme: p.theme,
        window: tickWindow(p.scene, viewRef.current),
        scrollTop: scrollTop.current,
        hoveredSpan: p.hoveredSpan,
        pinnedSpan: p.pinnedSpan,
        hoveredLane: p.hoveredLane,
        selection: d?.kind === "select" ? { fromX: d.startX, toX: d.currentX } : null,
        formatTick: p.formatTick,
      },
      pixels.current,
      scratch.current,
    );
  }, []);

  const schedule = useCallback(() => surface.current?.redraw(), []);
  /** The canvas's CSS size as last measured (no layout read). */
  const sizeOf = (): { width: number; height: number } => surface.current?.size() ?? { width: 0, height: 0 };

  // Every render may change what is drawn.
  useLayoutEffect(() => {
    latest.current = props;
    viewRef.current = props.view;
    schedule();
  });

  const setView = useCallback(
    (next: TimelineView) => {
      if (next === viewRef.current) return;
      viewRef.current = next;
      latest.current.onView(next);
      schedule();
    },
    [schedule],
  );

  // Wheel: a non-passive native listener, so that zooming never scrolls the page.
  useEffect(() => {
    const canvas = surface.current?.canvas();
    if (!canvas) return;
    const onWheel = (e: WheelEvent): void => {
      const rect = canvas.getBoundingClientRect();
      const x = e.clientX - rect.left;
      const p = latest.current;
      const view = viewRef.current;
      const plot = plotWidth(rect.width);
      if (e.shiftKey || Math.abs(e.deltaX) > Math.abs(e.deltaY)) {
        e.preventDefault();
        const d = e.shiftKey ? e.deltaY || e.deltaX : e.deltaX;
        if (d !== 0) setView(panByPixels(p.scene, view, d, plot));
        return;
      }
      if (x < LABEL_WIDTH) return;
      e.preventDefault();
      if (e.deltaY === 0) return;
      const c = clamp((x - LABEL_WIDTH) / plot, 0, 1);
      setView(zoomAt(p.scene, view, c, e.deltaY < 0 ? WHEEL_ZOOM_STEP : 1 / WHEEL_ZOOM_STEP));
    };
    canvas.addEventListener("wheel", onWheel, { passive: false });
    return () => canvas.removeEventListener("wheel", onWheel);
  }, [setView]);

  const geometryOf = () => ({
    ...sizeOf(),
    scrollTop: scrollTop.current,
    window: tickWindow(latest.current.scene, viewRef.current),
  });

  const pointAt = (e: PointerEvent<HTMLCanvasElement>): { x: number; y: number } => {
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

  const onPointerDown = (e: PointerEvent<HTMLCanvasElement>): void => {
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

  const onPointerMove = (e: PointerEvent<HTMLCanvasElement>): void => {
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
    setCursor(canvas, hit.span >= 0 ? "pointer" : hit.lane >= 0 ? "crosshair" : "default");
  };

  const endDrag = (e: PointerEvent<HTMLCanvasElement>, cancelled: boolean): void => {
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
    const width = sizeOf().width;
    const left = Math.max(LABEL_WIDTH, Math.min(d.startX, d.currentX));
    const right = Math.min(width, Math.max(d.startX, d.currentX));
    if (right - left >= MIN_ZOOM_DRAG) {
      const win = tickWindow(latest.current.scene, viewRef.current);
      const plot = plotWidth(width);
      setView(zoomToTicks(latest.current.scene, tickAt(left, win, plot), tickAt(right, win, plot)));
      return;
    }
    const { x, y } = pointAt(e);
    latest.current.onClickSpan(hitTest(latest.current.scene, geometryOf(), x, y).span);
  };

  const onPointerLeave = (): void => {
    if (drag.current) return;
    hover({ lane: -1, span: -1 });
  };

  const onKeyDown = (e: KeyboardEvent<HTMLCanvasElement>): void => {
    const view = viewRef.current;
    const win = tickWindow(range, view);
    let next: TimelineView;
    switch (e.key) {
      case "+":
      case "=":
        next = zoomAt(range, view, 0.5, WHEEL_ZOOM_STEP);
        break;
      case "-":
      case "_":
        next = zoomAt(range, view, 0.5, 1 / WHEEL_ZOOM_STEP);
        break;
      case "ArrowLeft":
        next = panByTicks(range, view, -(e.shiftKey ? 1 : kKeyPanShare) * win.width);
        break;
      case "ArrowRight":
        next = panByTicks(range, view, (e.shiftKey ? 1 : kKeyPanShare) * win.width);
        break;
      case "Home":
        next = view.zoom === 1 ? view : { zoom: view.zoom, pan: 0 };
        break;
      case "End":
        next = view.zoom === 1 ? view : { zoom: view.zoom, pan: 1 };
        break;
      case "0":
        e.preventDefault();
        props.onReset();
        viewRef.current = INITIAL_VIEW;
        return;
      case "Escape":
        props.onUnpin();
        return;
      default:
        return;
    }
    e.preventDefault();
    setView(next);
  };

  const onScroll = (e: UIEvent<HTMLDivElement>): void => {
    scrollTop.current = e.currentTarget.scrollTop;
    schedule();
  };

  return (
    <div className="tl-area" style={{ height: CANVAS_HEIGHT }} onScroll={onScroll}>
      <div className="tl-content" style={{ height: contentHeight }}>
        <CanvasSurface
          handle={surface}
          draw={draw}
          contextOptions={kContextOptions}
          className="tl-canvas"
          style={{ height: CANVAS_HEIGHT }}
          tabIndex={0}
          role="application"
          aria-label="Timeline swimlanes"
          aria-describedby="tl-keys"
          onPointerDown={onPointerDown}
          onPointerMove={onPointerMove}
          onPointerUp={(e) => endDrag(e, false)}
          onPointerCancel={(e) => endDrag(e, true)}
          onPointerLeave={onPointerLeave}
          onDoubleClick={() => {
            viewRef.current = INITIAL_VIEW;
            props.onReset();
          }}
          onKeyDown={onKeyDown}
        />
        <div className="tl-captions">
          <div className="tl-caption-head">Task / Event Lane</div>
          {props.scene.lanes.map((lane, i) => (
            <div
              key={lane.id}
              className={`tl-caption${i === props.hoveredLane ? " is-hovered" : ""}`}
              style={{ height: laneHeight }}
              title={`Select or copy: ${lane.name}`}
              onPointerEnter={() => hover({ lane: i, span: -1 })}
            >
              <div className="tl-caption-line">
                <span className={`badge lane-badge badge-${lane.category}`}>{lane.category.toUpperCase()}</span>
                <span className="tl-caption-name">{lane.name}</span>
              </div>
              <div className="tl-caption-stats">
                <span>{laneCaption(lane)}</span>
                <span>{lane.activePercent.toFixed(1)}%</span>
              </div>
            </div>
          ))}
        </div>
      </div>
      <p id="tl-keys" className="tl-sr-only">
        Plus and minus zoom, arrow keys pan, Home and End go to the start and end, 0 resets the view, Escape unpins. The
        timeline data table below lists every span.
      </p>
    </div>
  );
}
