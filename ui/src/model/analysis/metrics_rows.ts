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

/** A list of `n` indices, 16 bits wide while they fit. */
function indexArray(n: number): Uint16Array | Uint32Array {
  return n <= 0x10000 ? new Uint16Array(n) : new Uint32Array(n);
}

/** Collator comparisons in one step of a text key's order: a few milliseconds in WebKit. */
export const kCompareStep = 1 << 13;

/** Runs up to this long are copied element by element: cheaper than a view and a block copy. */
const kCopyLoop = 64;

/**
 * The stable ascending order of `items` by `compare`, made in steps: a bottom-up merge sort that
 * yields after every `budget` comparisons. Neighbouring runs already in order are joined without
 * merging (names derived from ascending addresses arrive sorted).
 */
function* mergeOrder<T>(
  items: readonly T[],
  compare: (a: T, b: T) => number,
  budget: number,
): Generator<void, Uint32Array> {
  const n = items.length;
  let src = new Uint32Array(n);
  let dst = new Uint32Array(n);
  for (let i = 0; i < n; i++) src[i] = i;
  let work = 0;
  for (let width = 1; width < n; width *= 2) {
    for (let lo = 0; lo < n; lo += 2 * width) {
      const mid = Math.min(lo + width, n);
      const hi = Math.min(lo + 2 * width, n);
      if (mid === hi || compare(items[src[mid] as number] as T, items[src[mid - 1] as number] as T) >= 0) {
        // Runs already in order (most of them, when names arrive sorted) cost a comparison each.
        if (hi - lo > kCopyLoop) dst.set(src.subarray(lo, hi), lo);
        else for (let k = lo; k < hi; k++) dst[k] = src[k] as number;
        if (++work >= budget) {
          work = 0;
          yield;
        }
        continue;
      }
      let i = lo;
      let j = mid;
      let k = lo;
      while (i < mid && j < hi) {
        const left = src[i] as number;
        const right = src[j] as number;
        // The right one goes first only when strictly smaller: ties keep their order.
        if (compare(items[right] as T, items[left] as T) < 0) {
          dst[k++] = right;
          j++;
        } else {
          dst[k++] = left;
          i++;
        }
        if (++work >= budget) {
          work = 0;
          yield;
        }
      }
      dst.set(src.subarray(i, mid), k);
      dst.set(src.subarray(j, hi), k + mid - i);
    }
    [src, dst] = [dst, src];
  }
  return src;
}

/**
 * The stable ascending order of `values` by the locale's collation, made in steps (the order of
 * 65,535 names takes WebKit over 100 ms in one piece): the distinct strings are sorted, strings that
 * collate equal share a rank, and the records follow their ranks. Equal ranks keep snapshot order.
 */
function* textOrder(values: readonly string[], budget: number): Generator<void, SortOrder> {
  const n = values.length;
  const entryOf = new Uint32Array(n);
  const entries = new Map<string, number>();
  const distinct: string[] = [];
  // Looking a name up counts as one comparison of the step's budget.
  for (let i = 0; i < n; i++) {
    const value = values[i] as string;
    let entry = entries.get(value);
    if (entry === undefined) {
      entry = distinct.length;
      entries.set(value, entry);
      distinct.push(value);
    }
    entryOf[i] = entry;
    if ((i + 1) % budget === 0) yield;
  }
  yield;
  const sorted = yield* mergeOrder(distinct, collator.compare, budget);
  const rankOf = new Uint32Array(distinct.length);
  let rank = 0;
  for (let k = 1; k < sorted.length; k++) {
    const previous = distinct[sorted[k - 1] as number] as string;
    if (collator.compare(previous, distinct[sorted[k] as number] as string) !== 0) rank++;
    rankOf[sorted[k] as number] = rank;
    if (k % budget === 0) yield;
  }
  yield;
  const ranks = new Uint32Array(n);
  for (let i = 0; i < n; i++) ranks[i] = rankOf[entryOf[i] as number] as number;
  yield;
  return yield* orderByRank(ranks, rank);
}

/**
 * Stable ascending order of the ranks, each at most `top` (a counting sort: ties keep index order),
 * with its ties, in two steps.
 */
function* orderByRank(ranks: Uint32Array, top: number): Generator<void, SortOrder> {
  const starts = new Uint32Array(top + 2);
  for (const r of ranks) (starts[r + 1] as number)++;
  for (let r = 1; r < starts.length; r++) starts[r] = (starts[r] as number) + (starts[r - 1] as number);
  const ascending = indexArray(ranks.length);
  for (let i = 0; i < ranks.length; i++) ascending[(starts[ranks[i] as number] as number)++] = i;
  yield;
  const tiesBefore = new Uint8Array((ranks.length + 7) >>> 3);
  for (let k = 1; k < ascending.length; k++) {
    if (ranks[ascending[k] as number] === ranks[ascending[k - 1] as number]) setTie(tiesBefore, k);
  }
  return { ascending, tiesBefore };
}

/** Bit k of `ties` set when ascending[k] holds the same value as ascending[k - 1]. */
function setTie(ties: Uint8Array, k: number): void {
  ties[k >>> 3] = (ties[k >>> 3] as number) | (1 << (k & 7));
}

function isTie(ties: Uint8Array, k: number): boolean {
  return ((ties[k >>> 3] as number) & (1 << (k & 7))) !== 0;
}

/**
 * A numeric key's stable ascending order: a least-significant-digit radix sort of the values' IEEE
 * 754 bits in four 16-bit digits, a few milliseconds for 65,535 records where a comparison sort
 * takes WebKit tens. The bits are made to order as the numbers do (a negative number has every bit
 * flipped, any other its sign bit); -0 counts as 0. A digit that every value shares is skipped.
 * (Float64Array words are read in the platform's order, little-endian on every target.) Made in
 * steps of one pass over the records each: taken all at once before the code is compiled, the
 * passes keep WebKit busy for 20-40 ms.
 */
function* numberOrder(
  records: readonly MetricRecord[],
  key: Exclude<MetricSortKey, TextKey>,
): Generator<void, SortOrder> {
  const n = records.length;
  const values = new Float64Array(n);
  for (let i = 0; i < n; i++) {
    const v = (records[i] as MetricRecord)[key];
    values[i] = v === 0 ? 0 : v;
  }
  yield;
  const words = new Uint32Array(values.buffer);
  const low = new Uint32Array(n);
  const high = new Uint32Array(n);
  for (let i = 0; i < n; i++) {
    const lo = words[2 * i] as number;
    const hi = words[2 * i + 1] as number;
    const negative = hi >>> 31 === 1;
    low[i] = negative ? ~lo >>> 0 : lo;
    high[i] = negative ? ~hi >>> 0 : (hi | 0x80000000) >>> 0;
  }
  let src = indexArray(n);
  let dst = indexArray(n);
  for (let i = 0; i < n; i++) src[i] = i;
  const starts = new Uint32Array(0x10000);
  for (let pass = 0; pass < 4 && n > 1; pass++) {
    yield;
    const word = pass < 2 ? low : high;
    const shift = (pass & 1) * 16;
    starts.fill(0);
    for (let i = 0; i < n; i++) (starts[((word[i] as number) >>> shift) & 0xffff] as number)++;
    if (starts[((word[0] as number) >>> shift) & 0xffff] === n) continue;
    let sum = 0;
    for (let d = 0; d < 0x10000; d++) {
      const count = starts[d] as number;
      starts[d] = sum;
      sum += count;
    }
    for (let k = 0; k < n; k++) {
      const i = src[k] as number;
      dst[(starts[((word[i] as number) >>> shift) & 0xffff] as number)++] = i;
    }
    [src, dst] = [dst, src];
  }
  yield;
  const tiesBefore = new Uint8Array((n + 7) >>> 3);
  for (let k = 1; k < n; k++) if (values[src[k] as number] === values[src[k - 1] as number]) setTie(tiesBefore, k);
  return { ascending: src, tiesBefore };
}

function orderSteps(records: readonly MetricRecord[], key: MetricSortKey, budget: number): Generator<void, SortOrder> {
  if (isTextKey(key)) {
    const names = records.map((r) => r[key]);
    return textOrder(names, budget);
  }
  return numberOrder(records, key);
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
    while (start > 0 && isTie(tiesBefore, start)) start--;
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
