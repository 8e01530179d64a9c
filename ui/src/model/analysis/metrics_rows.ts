// Rows of the metrics table: filter, sort, share of total cycles, latency sparkline and the SLA badge
// of one caller edge. Built for 65,535 records: the lower-cased search texts are made once per record
// list (`MetricsIndex`), and sorting compares numbers, with text keys turned into collation ranks once.

import { hex8 } from "../formats/prof_bin/reader.ts";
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

/** Every sortable key, in column order. */
export const METRIC_SORT_KEYS: readonly MetricSortKey[] = [
  "functionName",
  "callerName",
  "callCount",
  "totalCycles",
  "avgCycles",
  "minCycles",
  "maxCycles",
  "p99Cycles",
  "jitterCycles",
];

function isTextKey(key: MetricSortKey): key is TextKey {
  return key === "functionName" || key === "callerName";
}

/** An address as the page shows it: "0x" and eight upper-case hex digits. */
export const formatAddress = hex8;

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
 * filter and sort below answer indices into it. Sort orders are made on first use of a key and kept,
 * so flipping the direction or changing the filter does not sort again.
 */
export interface MetricsIndex {
  readonly records: readonly MetricRecord[];
  /** Lower-cased name, caller, source, unpadded "0x…" and padded "0x…" address of each record. */
  readonly search: readonly string[][];
  /** Per sort key, made on first use and kept: see `SortOrder`. */
  readonly orders: Partial<Record<MetricSortKey, SortOrder>>;
}

/**
 * A key's stable ascending order of record indices, and which entries of it tie with the one before
 * (bit k of `tiesBefore`: ascending[k] has the same value as ascending[k - 1]), which is all the
 * descending order needs. Indices take 16 bits while the list fits (a dump holds at most 65,535
 * records): the nine keys' orders of a maximum-size snapshot keep about 1.2 MB, not 4.7 MB.
 */
export interface SortOrder {
  readonly ascending: Uint16Array | Uint32Array;
  readonly tiesBefore: Uint8Array;
}

/**
 * The index of `records`. Its search texts are made on first use (the first filter), not with the
 * index: five texts for each of 65,535 records take WebKit over 100 ms, which a snapshot shown
 * unfiltered need not wait for.
 */
export function buildMetricsIndex(records: readonly MetricRecord[]): MetricsIndex {
  let search: string[][] | null = null;
  return {
    records,
    get search(): readonly string[][] {
      search ??= records.map((r) => [
        r.functionName.toLowerCase(),
        r.callerName.toLowerCase(),
        r.sourceLocation.toLowerCase(),
        "0x" + (r.fnAddress >>> 0).toString(16),
        formatAddress(r.fnAddress).toLowerCase(),
      ]);
      return search;
    },
    orders: {},
  };
}

const indexCache = new WeakMap<readonly MetricRecord[], MetricsIndex>();

/** The index of a record list, made once per list (snapshots are never changed in place). */
export function metricsIndexFor(records: readonly MetricRecord[]): MetricsIndex {
  let index = indexCache.get(records);
  if (index === undefined) {
    index = buildMetricsIndex(records);
    indexCache.set(records, index);
  }
  return index;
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

/** Each value's rank in `distinctSorted` (the values in ascending order); values that are `same` share a rank. */
function rankValues<T>(values: readonly T[], distinctSorted: readonly T[], same: (a: T, b: T) => boolean): Uint32Array {
  const rankOf = new Map<T, number>();
  let rank = 0;
  for (let i = 0; i < distinctSorted.length; i++) {
    const v = distinctSorted[i] as T;
    if (i > 0 && !same(distinctSorted[i - 1] as T, v)) rank++;
    rankOf.set(v, rank);
  }
  return Uint32Array.from(values, (v) => rankOf.get(v) as number);
}

/**
 * Each record's rank by a numeric key: equal values share one. A typed-array sort orders the numbers
 * natively, without a comparator call per pair, and each value finds its rank by a binary search
 * among the distinct ones (a Map of 65,535 numbers costs WebKit several times as much).
 */
function numberRanks(records: readonly MetricRecord[], key: Exclude<MetricSortKey, TextKey>): Uint32Array {
  const n = records.length;
  const values = new Float64Array(n);
  for (let i = 0; i < n; i++) values[i] = (records[i] as MetricRecord)[key];
  const sorted = values.slice().sort();
  let distinct = 0;
  for (let i = 0; i < n; i++) {
    const v = sorted[i] as number;
    if (distinct === 0 || v !== sorted[distinct - 1]) sorted[distinct++] = v;
  }
  const ranks = new Uint32Array(n);
  for (let i = 0; i < n; i++) {
    const v = values[i] as number;
    let lo = 0;
    let hi = distinct;
    // The first distinct value not below v: v itself (a NaN, never a counter, would rank first).
    while (lo < hi) {
      const mid = (lo + hi) >>> 1;
      if ((sorted[mid] as number) < v) lo = mid + 1;
      else hi = mid;
    }
    ranks[i] = lo;
  }
  return ranks;
}

/** A list of `n` indices, 16 bits wide while they fit. */
function indexArray(n: number): Uint16Array | Uint32Array {
  return n <= 0x10000 ? new Uint16Array(n) : new Uint32Array(n);
}

/** Stable ascending order of the ranks (a counting sort: ties keep index order), with its ties. */
function orderByRank(ranks: Uint32Array): SortOrder {
  let top = 0;
  for (const r of ranks) if (r > top) top = r;
  const starts = new Uint32Array(top + 2);
  for (const r of ranks) (starts[r + 1] as number)++;
  for (let r = 1; r < starts.length; r++) starts[r] = (starts[r] as number) + (starts[r - 1] as number);
  const ascending = indexArray(ranks.length);
  for (let i = 0; i < ranks.length; i++) ascending[(starts[ranks[i] as number] as number)++] = i;
  const tiesBefore = new Uint8Array((ranks.length + 7) >>> 3);
  for (let k = 1; k < ascending.length; k++) {
    if (ranks[ascending[k] as number] === ranks[ascending[k - 1] as number]) {
      tiesBefore[k >>> 3] = (tiesBefore[k >>> 3] as number) | (1 << (k & 7));
    }
  }
  return { ascending, tiesBefore };
}

function sortOrder(index: MetricsIndex, key: MetricSortKey): SortOrder {
  const cached = index.orders[key];
  if (cached) return cached;
  let ranks: Uint32Array;
  if (isTextKey(key)) {
    const values = index.records.map((r) => r[key]);
    // Strings that collate equal share a rank, so ties keep snapshot order like a direct comparison.
    ranks = rankValues(values, [...new Set(values)].sort(collator.compare), (a, b) => collator.compare(a, b) === 0);
  } else {
    ranks = numberRanks(index.records, key);
  }
  const entry = orderByRank(ranks);
  (index.orders as Record<MetricSortKey, SortOrder>)[key] = entry;
  return entry;
}

/** Makes the sort order of `key` ahead of its first use (for idle time). */
export function prepareSort(index: MetricsIndex, key: MetricSortKey): void {
  sortOrder(index, key);
}

/**
 * `rows` (indices into the index's records, in snapshot order) sorted by `key`; a fresh array. Text
 * keys follow the locale's collation, numbers their value; `descending` puts the larger first. Stable
 * in both directions: equal values keep snapshot order.
 */
export function sortMetrics(
  index: MetricsIndex,
  rows: readonly number[],
  key: MetricSortKey,
  descending: boolean,
): number[] {
  const { ascending, tiesBefore } = sortOrder(index, key);
  const n = ascending.length;
  let keep: Uint8Array | null = null;
  if (rows.length !== n) {
    keep = new Uint8Array(n);
    for (const i of rows) keep[i] = 1;
  }
  const out: number[] = [];
  if (!descending) {
    for (const i of ascending) if (keep === null || keep[i] === 1) out.push(i);
    return out;
  }
  // Descending: runs of equal values from the end, each run in its own (snapshot) order.
  let end = n;
  while (end > 0) {
    let start = end - 1;
    while (start > 0 && ((tiesBefore[start >>> 3] as number) & (1 << (start & 7))) !== 0) start--;
    for (let k = start; k < end; k++) {
      const i = ascending[k] as number;
      if (keep === null || keep[i] === 1) out.push(i);
    }
    end = start;
  }
  return out;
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
  return clicked === current.key
    ? { key: clicked, descending: !current.descending }
    : { key: clicked, descending: true };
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
  { kind: "breach"; text: string } | { kind: "ok"; text: string } | { kind: "none"; text: "NO BUDGET" };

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
