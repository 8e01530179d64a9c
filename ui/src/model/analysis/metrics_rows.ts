// Rows of the metrics table: filter, sort, share of total cycles, latency sparkline and the SLA badge
// of one caller edge. Built for 65,535 records: the lower-cased search texts are made once per record
// list (`MetricsIndex`), and sorting compares numbers, with text keys turned into collation ranks once.

import type { MetricRecord } from "../formats/records.ts";
import { formatCycles } from "../text/units.ts";
import type { DisplayUnit } from "../text/units.ts";

export type MetricColumnId = "caller" | "avg" | "min" | "p99" | "jitter" | "latency" | "sla";

export const METRIC_COLUMNS: readonly { id: MetricColumnId; label: string }[] = [
  { id: "caller", label: "Caller Edge" },
  { id: "avg", label: "Avg" },
  { id: "min", label: "Min" },
  { id: "p99", label: "p99 est." },
  { id: "jitter", label: "Jitter (+Δ / est. σ)" },
  { id: "latency", label: "Latency" },
  { id: "sla", label: "SLA Status" },
];

export type MetricSortKey =
  | "functionName"
  | "callerName"
  | "callCount"
  | "totalCycles"
  | "avgCycles"
  | "minCycles"
  | "maxCycles"
  | "p99Cycles"
  | "jitterCycles";

export const kDefaultSortKey: MetricSortKey = "totalCycles";

type TextKey = "functionName" | "callerName";

function isTextKey(key: MetricSortKey): key is TextKey {
  return key === "functionName" || key === "callerName";
}

/** An address as the page shows it: "0x" and eight upper-case hex digits. */
export function formatAddress(address: number): string {
  return "0x" + (address >>> 0).toString(16).toUpperCase().padStart(8, "0");
}

/** Rows are identified by function address and caller site together. */
export function rowKey(record: MetricRecord): string {
  return `${record.fnAddress}:${record.callerSite}`;
}

/** Sum of `totalCycles` over all records, 1 when that is 0 (so shares stay finite). */
export function grandTotal(records: readonly MetricRecord[]): number {
  let sum = 0;
  for (const r of records) sum += r.totalCycles;
  return sum === 0 ? 1 : sum;
}

export function sharePercent(record: MetricRecord, total: number): number {
  return (record.totalCycles / total) * 100;
}

const collator = new Intl.Collator();

/**
 * Per-record data derived once for a record list. `records` is the list it was built from; the
 * filter and sort below answer indices into it.
 */
export interface MetricsIndex {
  readonly records: readonly MetricRecord[];
  /** Lower-cased name, caller, source, unpadded "0x…" and padded "0x…" address of each record. */
  readonly search: readonly string[][];
  /** Collation rank of each record's text key, made on first use. */
  readonly ranks: Partial<Record<TextKey, Uint32Array>>;
}

export function buildMetricsIndex(records: readonly MetricRecord[]): MetricsIndex {
  const search = records.map((r) => [
    r.functionName.toLowerCase(),
    r.callerName.toLowerCase(),
    r.sourceLocation.toLowerCase(),
    "0x" + (r.fnAddress >>> 0).toString(16),
    formatAddress(r.fnAddress).toLowerCase(),
  ]);
  return { records, search, ranks: {} };
}

/**
 * Indices of the records that pass the filter, in snapshot order. Empty (trimmed) text passes all.
 * A record passes when its name, caller or source location contains the text, or its address does
 * in either form: unpadded ("0x8000100") or as the table shows it ("0x08000100").
 */
export function filterMetrics(index: MetricsIndex, text: string): number[] {
  const needle = text.trim().toLowerCase();
  const out: number[] = [];
  const n = index.records.length;
  if (needle === "") {
    for (let i = 0; i < n; i++) out.push(i);
    return out;
  }
  for (let i = 0; i < n; i++) {
    const fields = index.search[i] as string[];
    for (const f of fields) {
      if (f.includes(needle)) {
        out.push(i);
        break;
      }
    }
  }
  return out;
}

function textRanks(index: MetricsIndex, key: TextKey): Uint32Array {
  const cached = index.ranks[key];
  if (cached) return cached;
  const distinct = [...new Set(index.records.map((r) => r[key]))].sort(collator.compare);
  const rankOf = new Map<string, number>();
  let rank = 0;
  for (let i = 0; i < distinct.length; i++) {
    // Strings that collate equal share a rank, so ties keep snapshot order like a direct comparison.
    if (i > 0 && collator.compare(distinct[i - 1] as string, distinct[i] as string) !== 0) rank++;
    rankOf.set(distinct[i] as string, rank);
  }
  const ranks = Uint32Array.from(index.records, (r) => rankOf.get(r[key]) as number);
  (index.ranks as Record<TextKey, Uint32Array>)[key] = ranks;
  return ranks;
}

/**
 * `rows` (indices into the index's records) sorted by `key`; a fresh array. Text keys follow the
 * locale's collation, numbers their value; `descending` puts the larger first. Stable in both
 * directions: equal values keep snapshot order.
 */
export function sortMetrics(index: MetricsIndex, rows: readonly number[], key: MetricSortKey, descending: boolean): number[] {
  let values: ArrayLike<number>;
  if (isTextKey(key)) {
    values = textRanks(index, key);
  } else {
    const column = new Float64Array(index.records.length);
    for (const i of rows) column[i] = (index.records[i] as MetricRecord)[key];
    values = column;
  }
  const sign = descending ? -1 : 1;
  return rows.slice().sort((a, b) => sign * ((values[a] as number) - (values[b] as number)) || a - b);
}

/** Filter then sort, as the table shows the records. */
export function visibleMetrics(index: MetricsIndex, text: string, key: MetricSortKey, descending: boolean): number[] {
  return sortMetrics(index, filterMetrics(index, text), key, descending);
}

/** Header click: the active key flips direction; another key becomes active, descending. */
export function nextSort(
  current: { key: MetricSortKey; descending: boolean },
  clicked: MetricSortKey,
): { key: MetricSortKey; descending: boolean } {
  return clicked === current.key ? { key: clicked, descending: !current.descending } : { key: clicked, descending: true };
}

/** Bar heights of the latency sparkline in percent: 6 for an empty bucket (drawn as empty). */
export function sparklineHeights(buckets: readonly number[]): { height: number; active: boolean }[] {
  let m = 1;
  for (const b of buckets) if (b > m) m = b;
  return buckets.map((n) =>
    n > 0 ? { height: Math.max(18, Math.floor((n / m) * 100 + 0.5)), active: true } : { height: 6, active: false },
  );
}

export function sparklineTooltip(buckets: readonly number[]): string {
  return "Buckets: [" + buckets.join(", ") + "]";
}

export type SlaBadge =
  | { kind: "breach"; text: string }
  | { kind: "ok"; text: string }
  | { kind: "none"; text: "NO BUDGET" };

/** The SLA badge of one edge: its own budget and breach count; the at-risk state is the panel's. */
export function slaBadge(record: MetricRecord, unit: DisplayUnit, frequency: number): SlaBadge {
  const breaches = record.slaBreaches ?? 0;
  const budget = record.budgetCycles ?? 0;
  if (breaches > 0 || (budget !== 0 && record.maxCycles > budget)) {
    const n = breaches > 0 ? breaches : 1;
    const limit = formatCycles(budget !== 0 ? budget : record.maxCycles, unit, frequency);
    return { kind: "breach", text: `BREACH (${n}x > ${limit})` };
  }
  if (budget !== 0) return { kind: "ok", text: `OK ≤${formatCycles(budget, unit, frequency)}` };
  return { kind: "none", text: "NO BUDGET" };
}
