// The backing store of a canvas for a CSS size at a device-pixel ratio: whole device pixels, never
// zero. A canvas is resized only when that size changes, since setting either dimension clears it.

export interface SurfaceSize {
  /** CSS pixels. */
  readonly width: number;
  readonly height: number;
  /** Device pixels per CSS pixel (1 where the window does not say). */
  readonly pixelRatio: number;
}

/** The window's device-pixel ratio, 1 when unknown or not positive. */
export function pixelRatioOf(ratio: number | undefined): number {
  return ratio !== undefined && Number.isFinite(ratio) && ratio > 0 ? ratio : 1;
}

export function backingSize(size: SurfaceSize): { width: number; height: number } {
  return {
    width: Math.max(1, Math.round(size.width * size.pixelRatio)),
    height: Math.max(1, Math.round(size.height * size.pixelRatio)),
  };
}

/** Gives `canvas` the backing store of `size`; answers whether it changed (and so was cleared). */
export function fitBackingStore(canvas: { width: number; height: number }, size: SurfaceSize): boolean {
  const { width, height } = backingSize(size);
  let changed = false;
  if (canvas.width !== width) {
    canvas.width = width;
    changed = true;
  }
  if (canvas.height !== height) {
    canvas.height = height;
    changed = true;
  }
  return changed;
}
