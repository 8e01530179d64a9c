// The swimlane's canvas area: lane captions (LaneCaptions.tsx) over the left column, the canvas
// behind, the wheel and the keys of the plot; its pointer gestures are plot_pointer.ts, and what a
// gesture asks for comes from selectors.ts. Drawing is renderTimeline and hit testing hitTest; this
// component only keeps them fed. The canvas is a CanvasSurface: redraws are coalesced to one per
// animation frame and happen on any change of what is drawn, on a resize and on a change of the
// device pixel ratio.

import { useCallback, useEffect, useLayoutEffect, useRef } from "react";
import type { KeyboardEvent, UIEvent } from "react";

import { CanvasSurface } from "../../widgets/CanvasSurface.tsx";
import type { CanvasSurfaceHandle, SurfaceSize } from "../../widgets/CanvasSurface.tsx";
import type { TimelineScene } from "../../model/analysis/timeline_index.ts";
import type { TimelineHit } from "./hit_test.ts";
import { LaneCaptions } from "./LaneCaptions.tsx";
import { plotPointer } from "./plot_pointer.ts";
import type { Drag } from "./plot_pointer.ts";
import { PixelRects } from "./rect_sink.ts";
import { PaintScratch, renderTimeline } from "./render.ts";
import { keyGesture, wheelGesture } from "./selectors.ts";
import type { TimelineTheme } from "./timeline_palette.ts";
import type { TimelineView } from "./viewport.ts";
import { CANVAS_HEIGHT, INITIAL_VIEW, laneLayout, tickWindow } from "./viewport.ts";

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
      const step = {
        x: e.clientX - rect.left,
        width: rect.width,
        deltaX: e.deltaX,
        deltaY: e.deltaY,
        shiftKey: e.shiftKey,
      };
      const { prevent, view } = wheelGesture(latest.current.scene, viewRef.current, step);
      if (prevent) e.preventDefault();
      if (view) setView(view);
    };
    canvas.addEventListener("wheel", onWheel, { passive: false });
    return () => canvas.removeEventListener("wheel", onWheel);
  }, [setView]);

  const pointer = plotPointer({ latest, view: viewRef, scrollTop, drag, size: sizeOf, setView, schedule });

  const onKeyDown = (e: KeyboardEvent<HTMLCanvasElement>): void => {
    const gesture = keyGesture(props.scene, viewRef.current, e.key, e.shiftKey);
    if (gesture === null) return;
    if (gesture.kind === "unpin") {
      props.onUnpin();
      return;
    }
    e.preventDefault();
    if (gesture.kind === "view") {
      setView(gesture.view);
      return;
    }
    props.onReset();
    viewRef.current = INITIAL_VIEW;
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
          {...pointer.handlers}
          onDoubleClick={() => {
            viewRef.current = INITIAL_VIEW;
            props.onReset();
          }}
          onKeyDown={onKeyDown}
        />
        <LaneCaptions
          lanes={props.scene.lanes}
          laneHeight={laneHeight}
          hoveredLane={props.hoveredLane}
          onHoverLane={(lane) => pointer.hover({ lane, span: -1 })}
        />
      </div>
      <p id="tl-keys" className="tl-sr-only">
        Plus and minus zoom, arrow keys pan, Home and End go to the start and end, 0 resets the view, Escape unpins. The
        timeline data table below lists every span.
      </p>
    </div>
  );
}
