// Windowing for table bodies with one fixed row height: which rows to render and the heights of the
// spacer rows above and below them. A table keeps its header, column widths and semantics; only the
// rows in view (plus an overscan) are in the DOM.

import { useLayoutEffect, useState } from "react";
import type { RefObject } from "react";

import { rowWindow } from "./row_window.ts";
import type { RowWindow } from "./row_window.ts";

export interface WindowedRows extends RowWindow {
  /** True while the list scrolls (until a short pause). */
  isScrolling: boolean;
}

/** The view's height before the scroll box is laid out. */
const kInitialHeight = 800;
/** How long after the last scroll event the list counts as still scrolling. */
const kScrollSettleMs = 150;

export function useWindowedRows(
  count: number,
  rowHeight: number,
  scrollRef: RefObject<HTMLElement | null>,
  overscan = 8,
): WindowedRows {
  const [view, setView] = useState({ top: 0, height: kInitialHeight });
  const [isScrolling, setScrolling] = useState(false);
  useLayoutEffect(() => {
    const box = scrollRef.current;
    if (!box) return;
    let settle: ReturnType<typeof setTimeout> | undefined;
    const show = (top: number, height: number) =>
      setView((v) => (v.top === top && v.height === height ? v : { top, height }));
    show(box.scrollTop, box.clientHeight);
    const onScroll = () => {
      // The height comes from the resize observer: a scroll reads only the offset.
      setView((v) => (v.top === box.scrollTop ? v : { top: box.scrollTop, height: v.height }));
      setScrolling(true);
      clearTimeout(settle);
      settle = setTimeout(() => setScrolling(false), kScrollSettleMs);
    };
    box.addEventListener("scroll", onScroll, { passive: true });
    const resizes =
      typeof ResizeObserver === "undefined" ? null : new ResizeObserver(() => show(box.scrollTop, box.clientHeight));
    resizes?.observe(box);
    return () => {
      box.removeEventListener("scroll", onScroll);
      resizes?.disconnect();
      clearTimeout(settle);
    };
  }, [scrollRef]);
  return { ...rowWindow(count, rowHeight, view.top, view.height, overscan), isScrolling };
}
