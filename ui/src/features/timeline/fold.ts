// Pixel folding: the drawn runs of a track in a tick window. Only entries inside the window are
// visited (binary search), and entries narrower than a pixel fold into one run per pixel column, so
// the cost follows the plot's width rather than the number of spans.

import type { TimelineTrack } from "../../model/analysis/timeline_index.ts";
import { gallopTo, lowerBound, upperBound } from "../../model/analysis/timeline_index.ts";
import type { TickWindow } from "./viewport.ts";
import { LABEL_WIDTH } from "./viewport.ts";

/** Narrowest drawn span, in pixels. */
export const kMinSpanWidth = 3;

/**
 * Drawn runs of one track: either one span (count 1) or spans folded together because each was
 * narrower than a pixel. Reused between frames so that drawing allocates nothing per span.
 */
export class SpanRuns {
  x: number[] = [];
  width: number[] = [];
  /** First span of the run. */
  span: number[] = [];
  /** Index of the run's first entry in its track. */
  index: number[] = [];
  /** Entries in the run. */
  count: number[] = [];
  length = 0;

  clear(): void {
    this.length = 0;
  }

  push(x: number, width: number, span: number, index: number, count: number): void {
    const k = this.length++;
    this.x[k] = x;
    this.width[k] = width;
    this.span[k] = span;
    this.index[k] = index;
    this.count[k] = count;
  }
}

/** Disjoint entries sorted by start: a track, or a layer's cover. */
export type SortedEntries = Pick<TimelineTrack, "starts" | "ends" | "spans">;

/**
 * The runs of `track` inside `win` on a plot `plot` pixels wide starting at x = LABEL_WIDTH.
 * A span at least a pixel wide is its own run (the width it covers, before the 3-pixel minimum).
 * Spans narrower than a pixel fold with the spans that follow in the same pixel column, and with the
 * folded runs that touch their drawn extent, into one run.
 */
export function layoutTrack(track: SortedEntries, win: TickWindow, plot: number, out: SpanRuns): void {
  out.clear();
  const { starts, ends } = track;
  const V = win.start;
  const end = V + win.width;
  const scale = plot / win.width;
  // Spans that end before the window or start after it are not visited.
  let i = lowerBound(ends, V);
  const stop = upperBound(starts, end);
  let foldRight = -Infinity;
  while (i < stop) {
    const s = starts[i] as number;
    const x0 = LABEL_WIDTH + ((s > V ? s : V) - V) * scale;
    const e = ends[i] as number;
    const x1 = LABEL_WIDTH + ((e < end ? e : end) - V) * scale;
    if (x1 - x0 >= 1) {
      out.push(x0, x1 - x0, track.spans[i] as number, i, 1);
      foldRight = -Infinity;
      i++;
      continue;
    }
    // Spans i..j-1 start in this pixel column; all but the last end before the next one starts,
    // so they lie inside the column. The last joins them when it ends inside the column too.
    const column = Math.floor(x0);
    const columnEnd = V + (column + 1 - LABEL_WIDTH) / scale;
    const j = gallopTo(starts, columnEnd, i + 1, stop);
    let last = j - 1;
    if (last > i && (ends[last] as number) >= columnEnd) last--;
    const e1 = ends[last] as number;
    const right = LABEL_WIDTH + ((e1 < end ? e1 : end) - V) * scale;
    const count = last - i + 1;
    const k = out.length - 1;
    if (k >= 0 && x0 <= foldRight) {
      // Touches the previous folded run as drawn: extend it.
      const x = out.x[k] as number;
      out.width[k] = Math.max(out.width[k] as number, right - x);
      out.count[k] = (out.count[k] as number) + count;
    } else {
      out.push(x0, right - x0, track.spans[i] as number, i, count);
    }
    foldRight = Math.max(foldRight, x0 + kMinSpanWidth, right);
    i = last + 1;
  }
}
