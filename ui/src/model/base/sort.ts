// A stable descending sort by a numeric key that stays fast for tens of thousands of items: when every
// key is a non-negative safe integer small enough to share one double with the item's position, the
// pairs are packed and sorted natively (no comparator calls); otherwise a comparator sort does it.

/** `items` ordered by `key` from largest to smallest, equal keys in their original order (a new array). */
export function sortByKeyDescending<T>(items: readonly T[], key: (item: T) => number): T[] {
  const n = items.length;
  const keys = new Float64Array(n);
  let max = 0;
  let packable = true;
  for (let i = 0; i < n; i++) {
    const k = key(items[i] as T);
    keys[i] = k;
    if (!Number.isSafeInteger(k) || k < 0) packable = false;
    else if (k > max) max = k;
  }
  let slots = 1;
  while (slots <= n) slots *= 2;
  if (!packable || (max + 1) * slots > Number.MAX_SAFE_INTEGER) {
    const order = Array.from({ length: n }, (_, i) => i);
    order.sort((a, b) => (keys[b] as number) - (keys[a] as number) || a - b);
    return order.map((i) => items[i] as T);
  }
  for (let i = 0; i < n; i++) keys[i] = (max - (keys[i] as number)) * slots + i;
  keys.sort();
  const out = new Array<T>(n);
  for (let i = 0; i < n; i++) out[i] = items[(keys[i] as number) % slots] as T;
  return out;
}
