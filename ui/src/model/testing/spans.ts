// Timeline spans for the page's tests and measurements, made straight from (lane, depth, start, end)
// rows. Every span is a task span named after its place in the rows.

import { timelineSpansOf } from "../analysis/timeline_spans.ts";
import type { TimelineSpan, TimelineSpans } from "../analysis/timeline_spans.ts";

/** [laneId, depth, start, end] */
export type SpanRow = [string, number, number, number];

/**
 * One span a row: id "span-N" and label "sN" (N from 1), lane name equal to the lane id, duration
 * end − start but at least 1. `marker` picks the SLA breach markers, drawn red.
 */
export function spansFrom(rows: SpanRow[], marker?: (row: SpanRow, i: number) => boolean): TimelineSpans {
  return timelineSpansOf(spanListFrom(rows, marker));
}

/** The spans of `spansFrom` as records. */
export function spanListFrom(rows: SpanRow[], marker?: (row: SpanRow, i: number) => boolean): TimelineSpan[] {
  return rows.map((row, i) => {
    const [laneId, depth, start, end] = row;
    const isSlaBreach = marker?.(row, i) ?? false;
    return {
      id: `span-${i + 1}`,
      laneId,
      laneName: laneId,
      laneCategory: "task",
      label: `s${i + 1}`,
      startTicks: start,
      endTicks: end,
      durationTicks: Math.max(1, end - start),
      depth,
      color: isSlaBreach ? "#ef4444" : "#38bdf8",
      isSlaBreach,
    };
  });
}
