// Windowing for table bodies with one fixed row height: which rows to render and the heights of the
// spacer rows above and below them. A table keeps its header, column widths and semantics; only the
// rows in view (plus an overscan) are in the DOM.

import { useVirtualizer } from "@tanstack/react-virtual";
import type { RefObject } from "react";

export interface WindowedRows {
  /** Indices of the rows to render, in order. */
  indices: number[];
  /** Height in pixels of the spacer above the first rendered row. */
  padTop: number;
  /** Height in pixels of the spacer below the last rendered row. */
  padBottom: number;
}

export function useWindowedRows(
  count: number,
  rowHeight: number,
  scrollRef: RefObject<HTMLElement | null>,
  overscan = 8,
): WindowedRows {
  const virtualizer = useVirtualizer({
    count,
    getScrollElement: () => scrollRef.current,
    estimateSize: () => rowHeight,
    overscan,
    // Fixed heights: no per-row measuring, so scrolling never reads layout.
    initialRect: { width: 0, height: 800 },
  });
  const items = virtualizer.getVirtualItems();
  if (items.length === 0) return { indices: [], padTop: 0, padBottom: 0 };
  const first = items[0] as { start: number };
  const last = items[items.length - 1] as { end: number };
  return {
    indices: items.map((i) => i.index),
    padTop: first.start,
    padBottom: Math.max(0, virtualizer.getTotalSize() - last.end),
  };
}
