// The paged span table: the page a span is on, the pager text and the cells of one row. The table is
// the canvas's text alternative, so everything it shows is plain text.

import type { TimelineSpan } from "../../model/analysis/timeline_spans.ts";

export const TIMELINE_PAGE_SIZE = 50;
export const NOT_AVAILABLE = "Not available";

export function pageCount(spans: number): number {
  return Math.ceil(spans / TIMELINE_PAGE_SIZE);
}

/** The page shown for a stored page: pulled back into 0..pages-1 (0 with no spans). */
export function shownPage(page: number, spans: number): number {
  return Math.max(0, Math.min(page, pageCount(spans) - 1));
}

export function pageOfSpan(index: number): number {
  return Math.floor(index / TIMELINE_PAGE_SIZE);
}

/** "Page {n} of {N} · Spans {first}–{last} of {total}", the numbers plain (no digit grouping). */
export function pagerText(page: number, spans: number): string {
  const shown = shownPage(page, spans);
  const first = spans === 0 ? 0 : shown * TIMELINE_PAGE_SIZE + 1;
  const last = Math.min(spans, (shown + 1) * TIMELINE_PAGE_SIZE);
  return `Page ${shown + 1} of ${Math.max(1, pageCount(spans))} · Spans ${first}–${last} of ${spans}`;
}

export interface SpanRow {
  lane: string;
  type: string;
  name: string;
  start: string;
  end: string;
  duration: string;
  depth: string;
}

/** One row; SLA markers are events, so they have no start, duration or depth of their own. */
export function spanRow(span: TimelineSpan, formatTick: (ticks: number) => string): SpanRow {
  const marker = span.isSlaBreach;
  return {
    lane: span.laneName,
    type: marker ? "SLA breach marker" : span.laneCategory,
    name: span.label,
    start: marker ? NOT_AVAILABLE : formatTick(span.startTicks),
    end: formatTick(span.endTicks),
    duration: marker ? NOT_AVAILABLE : formatTick(span.durationTicks),
    depth: marker ? NOT_AVAILABLE : String(span.depth),
  };
}
