// A canvas drawn by a plain function of its context and size. The surface keeps the CSS size (from a
// resize observer, so drawing never reads layout), gives the canvas a backing store of whole device
// pixels, and draws in the page's shared animation frame: once a frame at most, after a change of
// `draw`, a resize, a change of the device-pixel ratio, or a `redraw()` of its handle.

import {
  createContext,
  useCallback,
  useContext,
  useEffect,
  useImperativeHandle,
  useLayoutEffect,
  useRef,
  useState,
} from "react";
import type { CanvasHTMLAttributes, ReactNode, Ref } from "react";

import { fitBackingStore, pixelRatioOf } from "./canvas_size.ts";
import type { SurfaceSize } from "./canvas_size.ts";
import { createFrameScheduler } from "./frame_scheduler.ts";
import type { FrameScheduler } from "./frame_scheduler.ts";

export type { SurfaceSize } from "./canvas_size.ts";

const FrameSchedulerContext = createContext<FrameScheduler | null>(null);

/** Shares one frame scheduler among the surfaces below it. */
export function FrameSchedulerProvider({ children }: { children: ReactNode }) {
  const [scheduler] = useState(createFrameScheduler);
  return <FrameSchedulerContext.Provider value={scheduler}>{children}</FrameSchedulerContext.Provider>;
}

/** The shared scheduler, or one of the caller's own where no provider is above it. */
function useFrameScheduler(): FrameScheduler {
  const shared = useContext(FrameSchedulerContext);
  const [own] = useState<FrameScheduler | null>(() => (shared ? null : createFrameScheduler()));
  return shared ?? (own as FrameScheduler);
}

export interface CanvasSurfaceHandle {
  /** Draws again in the next frame. */
  redraw(): void;
  /** The last measured CSS size and the current pixel ratio. */
  size(): SurfaceSize;
  canvas(): HTMLCanvasElement | null;
}

export interface CanvasSurfaceProps extends Omit<CanvasHTMLAttributes<HTMLCanvasElement>, "ref"> {
  /** Draws a frame; the backing store already has the size's device pixels. */
  draw(ctx: CanvasRenderingContext2D, size: SurfaceSize): void;
  contextOptions?: CanvasRenderingContext2DSettings;
  handle?: Ref<CanvasSurfaceHandle>;
}

export function CanvasSurface({ draw, contextOptions, handle, ...canvasProps }: CanvasSurfaceProps) {
  const scheduler = useFrameScheduler();
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const cssSize = useRef({ width: 0, height: 0 });
  const latest = useRef({ draw, contextOptions });

  const sizeNow = useCallback(
    (): SurfaceSize => ({ ...cssSize.current, pixelRatio: pixelRatioOf(window.devicePixelRatio) }),
    [],
  );

  // One task for the surface's lifetime, so requests within a frame coalesce.
  const [task] = useState(() => () => {
    const canvas = canvasRef.current;
    const size = sizeNow();
    if (!canvas || size.width === 0 || size.height === 0) return;
    fitBackingStore(canvas, size);
    const ctx = canvas.getContext("2d", latest.current.contextOptions);
    if (ctx) latest.current.draw(ctx, size);
  });
  const redraw = useCallback(() => scheduler.request(task), [scheduler, task]);

  useImperativeHandle(handle, () => ({ redraw, size: sizeNow, canvas: () => canvasRef.current }), [redraw, sizeNow]);

  useLayoutEffect(() => {
    latest.current = { draw, contextOptions };
    redraw();
  }, [draw, contextOptions, redraw]);

  useEffect(() => () => scheduler.cancel(task), [scheduler, task]);

  // Size and pixel-density changes redraw.
  useLayoutEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas) return;
    const rect = canvas.getBoundingClientRect();
    cssSize.current = { width: rect.width, height: rect.height };
    const observer = new ResizeObserver((entries) => {
      const box = entries[entries.length - 1]?.contentRect;
      if (box) cssSize.current = { width: box.width, height: box.height };
      redraw();
    });
    observer.observe(canvas);
    let query: MediaQueryList | null = null;
    const onDensity = (): void => {
      redraw();
      watchDensity();
    };
    const watchDensity = (): void => {
      query?.removeEventListener("change", onDensity);
      query = window.matchMedia(`(resolution: ${pixelRatioOf(window.devicePixelRatio)}dppx)`);
      query.addEventListener("change", onDensity);
    };
    watchDensity();
    return () => {
      observer.disconnect();
      query?.removeEventListener("change", onDensity);
    };
  }, [redraw]);

  return <canvas ref={canvasRef} {...canvasProps} />;
}
