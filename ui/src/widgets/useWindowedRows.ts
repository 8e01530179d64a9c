// Windowing for table bodies with one fixed row height: which rows to render and the heights of the
// spacer rows above and below them. A table keeps its header, column widths and semantics; only the
// rows in view (plus an overscan) are in the DOM. The scroll offset comes from a ScrollWatch store,
// so the rows of a scroll are rendered before the frame that shows it is painted.

import { useCallback, useState, useSyncExternalStore } from "react";
import type { RefObject } from "react";

import { rowWindow } from "./row_window.ts";
import type { RowWindow } from "./row_window.ts";
import { ScrollWatch } from "./scroll_watch.ts";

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
  const [watch] = useState(() => new ScrollWatch(kInitialHeight, kScrollSettleMs));
  const subscribe = useCallback(
    (notify: () => void) => {
      const box = scrollRef.current;
      const following = watch.follow(box, notify);
      const resizes =
        box && typeof ResizeObserver !== "undefined" ? new ResizeObserver(() => following.measure()) : null;
      if (box) resizes?.observe(box);
      return () => {
        resizes?.disconnect();
        following.stop();
      };
    },
    [watch, scrollRef],
  );
  const view = useSyncExternalStore(subscribe, watch.snapshot);
  return { ...rowWindow(count, rowHeight, view.top, view.height, overscan), isScrolling: view.scrolling };
}
