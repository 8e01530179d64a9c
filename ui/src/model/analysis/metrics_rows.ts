// Rows of the metrics table: filter, sort, share of total cycles, latency sparkline and the SLA badge
// of one caller edge. Built for 65,535 records: the lower-cased search texts are made once per record
// list (`MetricsIndex`), and each key's sort order is made once per list (numbers by a radix sort of
// their bits, names by collation in bounded steps).

import { hex8 } from "../formats/prof_bin/reader.ts";
import type { MetricRecord } from "../formats/records.ts";
import { recordColumnsOf } from "../formats/record_table.ts";
import type { RecordColumns } from "../formats/record_table.ts";
import { formatCycles } from "../text/units.ts";
import type { DisplayUnit } from "../text/units.ts";
import { kCompareStep, numberOrder, orderedRows, textOrder } from "../base/stepped_sort.ts";
import type { SortOrder } from "../base/stepped_sort.ts";
import { CONCEPT_TEXTS } from "../text/concept_help.ts";

/** A column of the metrics table. */
export interface MetricColumnSpec {
  /** The header's text; the column menu's label of an optional column. */
  readonly text: string;
  /** The id of a column the user may hide; null for one always shown. */
  readonly column: string | null;
  /** The record field a header click sorts by; null for a column that does not sort. */
  readonly sortKey: keyof MetricRecord | null;
  /** The header's concept help: its label and text. */
  readonly help?: { readonly label: string; readonly text: string };
  /** Numbers: right-aligned, and sorted by value (the others by the locale's collation). */
  readonly numeric: boolean;
  /** Width in pixels: fixed, so widths do not jump while scrolling; the first column takes any spare room. */
  readonly width: number;
}

/**
 * The metrics table's columns, in their order: the headers, the column menu's entries and the sort
 * keys all come from this list.
 */
export const METRIC_HEADERS = [
  { text: "Function", column: null, sortKey: "functionName", numeric: false, width: 200 },
  { text: "Caller Edge", column: "caller", sortKey: "callerName", numeric: false, width: 140 },
  { text: "Calls", column: null, sortKey: "callCount", numeric: true, width: 84 },
  { text: "Total", column: null, sortKey: "totalCycles", numeric: true, width: 160 },
  { text: "Avg", column: "avg", sortKey: "avgCycles", numeric: true, width: 112 },
  { text: "Min", column: "min", sortKey: "minCycles", numeric: true, width: 104 },
  {
    text: "Max / WCET",
    column: null,
    sortKey: "maxCycles",
    help: { label: "WCET", text: CONCEPT_TEXTS.wcet },
    numeric: true,
    width: 124,
  },
  {
    text: "p99 est.",
    column: "p99",
    sortKey: "p99Cycles",
    help: { label: "p99", text: CONCEPT_TEXTS.percentile },
    numeric: true,
    width: 112,
  },
  {
    text: "Jitter (+Δ / est. σ)",
    column: "jitter",
    sortKey: "jitterCycles",
    help: { label: "estimated spread", text: CONCEPT_TEXTS.welford },
    numeric: true,
    width: 150,
  },
  {
    text: "Latency",
    column: "latency",
    sortKey: null,
    help: { label: "latency histogram", text: CONCEPT_TEXTS.latency },
    numeric: false,
    width: 96,
  },
  {
    text: "SLA Status",
    column: "sla",
    sortKey: null,
    help: { label: "SLA", text: CONCEPT_TEXTS.sla },
    numeric: false,
    width: 170,
  },
] as const satisfies readonly MetricColumnSpec[];

type MetricHeader = (typeof METRIC_HEADERS)[number];

export type MetricColumnId = NonNullable<MetricHeader["column"]>;

export type MetricSortKey = NonNullable<MetricHeader["sortKey"]>;

type TextKey = NonNullable<Extract<MetricHeader, { numeric: false }>["sortKey"]>;

/** The columns the user may hide, with their menu labels. */
export const METRIC_COLUMNS: readonly { id: MetricColumnId; label: string }[] = METRIC_HEADERS.flatMap((h) =>
  h.column === null ? [] : [{ id: h.column, label: h.text }],
);

/** Every sortable key, in column order. */
export const METRIC_SORT_KEYS: readonly MetricSortKey[] = METRIC_HEADERS.flatMap((h) =>
  h.sortKey === null ? [] : [h.sortKey],
);

const kTextKeys: ReadonlySet<MetricSortKey> = new Set(
  METRIC_HEADERS.flatMap((h) => (h.sortKey !== null && !h.numeric ? [h.sortKey] : [])),
);

export const kDefaultSortKey: MetricSortKey = "totalCycles";

function isTextKey(key: MetricSortKey): key is TextKey {
  return kTextKeys.has(key);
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
 * The index of `records`. Its search texts are made on first use (the first filter), not with the
 * index: five texts for each of 65,535 records take WebKit over 100 ms, which a snapshot shown
 * unfiltered need not wait for.
 */
export function buildMetricsIndex(records: readonly MetricRecord[]): MetricsIndex {
  let search: string[][] | null = null;
  const columns = recordColumnsOf(records);
  const orders: Partial<Record<MetricSortKey, SortOrder>> = columns === null ? {} : { ...numberOrders.get(columns) };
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
    orders,
  };
}

/**
 * The numeric keys' sort orders of record lists made from the same columns, which differ in their
 * names at most: a list named anew (symbols applied) takes them over and sorts again by name only.
 */
const numberOrders = new WeakMap<RecordColumns, Partial<Record<MetricSortKey, SortOrder>>>();

const indexCache = new WeakMap<readonly MetricRecord[], MetricsIndex>();

/** Whether the index of `records` has been made (the list was shown before). */
export function hasMetricsIndex(records: readonly MetricRecord[]): boolean {
  return indexCache.has(records);
}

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

function orderSteps(records: readonly MetricRecord[], key: MetricSortKey, budget: number): Generator<void, SortOrder> {
  if (isTextKey(key)) {
    const names = records.map((r) => r[key]);
    return textOrder(names, budget);
  }
  return numberOrder(records, (r) => r[key]);
}

function keepOrder(index: MetricsIndex, key: MetricSortKey, order: SortOrder): SortOrder {
  inProgress.get(index)?.delete(key);
  const kept = index.orders[key];
  if (kept) return kept;
  (index.orders as Record<MetricSortKey, SortOrder>)[key] = order;
  const columns = recordColumnsOf(index.records);
  if (columns !== null && !isTextKey(key)) {
    let shared = numberOrders.get(columns);
    if (shared === undefined) numberOrders.set(columns, (shared = {}));
    shared[key] ??= order;
  }
  return order;
}

/** Orders being made in steps, per index: a sort that needs one at once finishes it. */
const inProgress = new WeakMap<MetricsIndex, Map<MetricSortKey, Generator<void, SortOrder>>>();

function sortOrder(index: MetricsIndex, key: MetricSortKey): SortOrder {
  const cached = index.orders[key];
  if (cached) return cached;
  const steps = inProgress.get(index)?.get(key) ?? orderSteps(index.records, key, kCompareStep);
  for (;;) {
    const step = steps.next();
    if (step.done) return keepOrder(index, key, step.value);
  }
}

/**
 * Makes the sort order of `key` ahead of its first use (for idle time), in steps: each call of the
 * answered function does one bounded step (at most `budget` comparisons of names, or one pass over the
 * records of a numeric key) and answers whether more remain. A sort that needs the order meanwhile finishes it at
 * once; the steps then end.
 */
export function prepareSortSteps(index: MetricsIndex, key: MetricSortKey, budget = kCompareStep): () => boolean {
  return () => {
    if (index.orders[key] !== undefined) return false;
    let steps = inProgress.get(index);
    if (steps === undefined) inProgress.set(index, (steps = new Map()));
    let order = steps.get(key);
    if (order === undefined) steps.set(key, (order = orderSteps(index.records, key, budget)));
    const step = order.next();
    if (!step.done) return true;
    keepOrder(index, key, step.value);
    return false;
  };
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
  return orderedRows(sortOrder(index, key), rows, descending);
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
