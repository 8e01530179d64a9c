// Geometry of the jitter view's box plots and the columns of a record's eight-bucket histogram (used
// by the jitter view and the function inspector). Positions are percentages of the common scale M
// across a plot track, and every mark is kept inside its track.

import type { MetricRecord } from "../formats/records.ts";
import { formatBucketLabel, formatWhole } from "../text/units.ts";
import type { DisplayUnit } from "../text/units.ts";
import { hasEstimate } from "./kpi.ts";

/** The common scale: the largest maximum of all records, at least 1. */
export function jitterScale(records: readonly MetricRecord[]): number {
  let m = 1;
  for (const r of records) if (r.maxCycles > m) m = r.maxCycles;
  return m;
}

/** A span on the track: left edge and width in percent, left ≥ 0 and left + width ≤ 100. */
export interface TrackSpan {
  left: number;
  width: number;
}

export interface BoxPlot {
  whisker: TrackSpan;
  /** Average ± σ clipped to [min, max]; null without a σ estimate. */
  box: (TrackSpan & { lo: number; hi: number }) | null;
  /** Tick positions in percent (0..100); null without the estimate. */
  p50: number | null;
  p99: number | null;
}

const clampPercent = (p: number): number => Math.min(100, Math.max(0, Number.isFinite(p) ? p : 0));

/** A span from `from` cycles over `length` cycles, at least `minWidth` percent wide, kept on the track. */
function span(from: number, length: number, scale: number, minWidth: number): TrackSpan {
  const width = Math.min(100, Math.max(minWidth, clampPercent((length / scale) * 100)));
  // A span at the right end (min = max = M) would stick out by its minimum width: pull it back in.
  const left = Math.min(clampPercent((from / scale) * 100), 100 - width);
  return { left, width };
}

export function boxPlot(record: MetricRecord, scale: number): BoxPlot {
  const { minCycles: min, maxCycles: max, avgCycles: avg, stddevCycles: sigma } = record;
  const whisker = span(min, max - min, scale, 0.8);
  let box: BoxPlot["box"] = null;
  if (hasEstimate(record, "stddevCycles")) {
    const lo = Math.max(min, avg - sigma);
    const hi = Math.min(max, avg + sigma);
    box = { ...span(lo, hi - lo, scale, 1.2), lo, hi };
  }
  return {
    whisker,
    box,
    p50: hasEstimate(record, "p50Cycles") ? clampPercent((record.p50Cycles / scale) * 100) : null,
    p99: hasEstimate(record, "p99Cycles") ? clampPercent((record.p99Cycles / scale) * 100) : null,
  };
}

export interface HistogramColumn {
  label: string;
  count: number;
  /** The count with digit grouping, empty for 0. */
  countText: string;
  /** Bar height in percent of the tallest, at least 4. */
  height: number;
  filled: boolean;
  /** Count / call count with one decimal and "%", or "unavailable" without calls. */
  share: string;
  /** As `share`, but "-" for an empty bucket (the table form). */
  tableShare: string;
  tooltip: string;
}

export function histogramColumns(record: MetricRecord, unit: DisplayUnit, frequency: number): HistogramColumn[] {
  let tallest = 1;
  for (const b of record.buckets) if (b > tallest) tallest = b;
  const calls = record.callCount > 0;
  return record.buckets.map((b, i) => {
    const label = formatBucketLabel(i, unit, frequency);
    const share = calls ? `${((b / record.callCount) * 100).toFixed(1)}%` : "unavailable";
    return {
      label,
      count: b,
      countText: b > 0 ? formatWhole(b) : "",
      height: Math.max(4, (b / tallest) * 100),
      filled: b > 0,
      share,
      tableShare: b > 0 ? share : "-",
      tooltip: `${label}: ${formatWhole(b)} calls (${share})`,
    };
  });
}

/** Why a record has no histogram to draw, or null when some bucket holds a count. */
export function histogramHint(record: MetricRecord): string | null {
  if (record.buckets.some((b) => b > 0)) return null;
  return record.callCount > 0
    ? "Histogram samples are unavailable; percentile and spread estimates cannot be calculated."
    : "No calls were recorded for this function.";
}
