// A stable sort made in bounded steps, for lists too long to sort in one piece on the page's thread:
// a key's ascending order of indices is made once (numbers by a radix sort of their bits, texts by
// collation in a merge sort that yields every so many comparisons) and then read in either direction
// for any subset of the items. Each order is a generator: every `next()` does one bounded step, and
// the order is its return value.

const collator = new Intl.Collator();

/**
 * A key's stable ascending order of item indices, and which entries of it tie with the one before
 * (bit k of `tiesBefore`: ascending[k] has the same value as ascending[k - 1]), which is all the
 * descending order needs. Indices take 16 bits while the list fits (a dump holds at most 65,535
 * records): the nine keys' orders of a maximum-size snapshot keep about 1.2 MB, not 4.7 MB.
 */
export interface SortOrder {
  readonly ascending: Uint16Array | Uint32Array;
  readonly tiesBefore: Uint8Array;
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
export function* textOrder(values: readonly string[], budget: number): Generator<void, SortOrder> {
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
 * A numeric key's stable ascending order (`valueOf` of each item): a least-significant-digit radix
 * sort of the values' IEEE 754 bits in four 16-bit digits, a few milliseconds for 65,535 records
 * where a comparison sort takes WebKit tens. The bits are made to order as the numbers do (a negative number has every bit
 * flipped, any other its sign bit); -0 counts as 0. A digit that every value shares is skipped.
 * (Float64Array words are read in the platform's order, little-endian on every target.) Made in
 * steps of one pass over the records each: taken all at once before the code is compiled, the
 * passes keep WebKit busy for 20-40 ms.
 */
export function* numberOrder<T>(items: readonly T[], valueOf: (item: T) => number): Generator<void, SortOrder> {
  const n = items.length;
  const values = new Float64Array(n);
  for (let i = 0; i < n; i++) {
    const v = valueOf(items[i] as T);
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

/**
 * `rows` (item indices, in item order) in the order `order` gives them; a fresh array. `rows` holds
 * every item or a subset of them. `descending` puts the larger first; stable in both directions:
 * equal values keep item order.
 */
export function orderedRows(order: SortOrder, rows: readonly number[], descending: boolean): number[] {
  const { ascending, tiesBefore } = order;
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
  // Descending: runs of equal values from the end, each run in its own (item) order.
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
