// Which rows of a list with one fixed row height are in view: plain arithmetic over the scroll
// offset, so a list of 65,535 rows keeps no per-row bookkeeping.

export interface RowWindow {
  /** Indices of the rows to render, in order. */
  indices: number[];
  /** Height in pixels of the spacer above the first rendered row. */
  padTop: number;
  /** Height in pixels of the spacer below the last rendered row. */
  padBottom: number;
}

/**
 * The rows of `count` rows of `rowHeight` pixels that a view `height` pixels high, scrolled to
 * `top`, shows at least in part, with up to `overscan` more on each side.
 */
export function rowWindow(count: number, rowHeight: number, top: number, height: number, overscan: number): RowWindow {
  if (count <= 0 || rowHeight <= 0) return { indices: [], padTop: 0, padBottom: 0 };
  const offset = Math.max(0, top);
  const first = Math.min(count - 1, Math.floor(offset / rowHeight));
  const last = Math.min(count - 1, Math.max(first, Math.ceil((offset + Math.max(0, height)) / rowHeight) - 1));
  const from = Math.max(0, first - overscan);
  const to = Math.min(count - 1, last + overscan);
  const indices = new Array<number>(to - from + 1);
  for (let i = from; i <= to; i++) indices[i - from] = i;
  return { indices, padTop: from * rowHeight, padBottom: (count - 1 - to) * rowHeight };
}
