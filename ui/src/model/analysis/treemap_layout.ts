// Treemap of caller edges: one tile per record with cycles, its area proportional to its total (self)
// cycles, laid out by recursive halving in a 1000 × 360 box. Halving is done with an explicit stack:
// a skewed profile (each edge larger than all smaller ones together) splits off one tile per level,
// which would overflow the call stack on tens of thousands of edges if done recursively.

import { sortByKeyDescending } from "../base/sort.ts";
import type { MetricRecord } from "../formats/records.ts";

export const kTreemapWidth = 1000;
export const kTreemapHeight = 360;

export interface TreemapTile {
  record: MetricRecord;
  x: number;
  y: number;
  width: number;
  height: number;
  /** The record's share of the laid-out cycles, in percent. */
  share: number;
}

/** Tiles depth first, the first group of each split before the rest. */
export function layoutTreemap(records: readonly MetricRecord[]): TreemapTile[] {
  const items = sortByKeyDescending(
    records.filter((r) => r.totalCycles > 0),
    (r) => r.totalCycles,
  );
  const n = items.length;
  const tiles: TreemapTile[] = [];
  if (n === 0) return tiles;
  const cycles = new Float64Array(n);
  let sum = 0;
  for (let i = 0; i < n; i++) sum += cycles[i] = (items[i] as MetricRecord).totalCycles;
  // Pending boxes: items [start, end), their total, and x, y, w, h; at most one per split level.
  const stack: number[] = [0, n, sum, 0, 0, kTreemapWidth, kTreemapHeight];
  while (stack.length > 0) {
    const h = stack.pop() as number;
    const w = stack.pop() as number;
    const y = stack.pop() as number;
    const x = stack.pop() as number;
    const total = stack.pop() as number;
    const end = stack.pop() as number;
    const start = stack.pop() as number;
    const count = end - start;
    if (count === 1) {
      const record = items[start] as MetricRecord;
      tiles.push({ record, x, y, width: w, height: h, share: (record.totalCycles / sum) * 100 });
      continue;
    }
    // The shortest prefix (at least one item, leaving at least one) whose sum comes closest to half,
    // taken greedily.
    const half = total / 2;
    let k = 1;
    let a = cycles[start] as number;
    while (k < count - 1) {
      const next = cycles[start + k] as number;
      if (!(Math.abs(half - a - next) < Math.abs(half - a))) break;
      a += next;
      k++;
    }
    const f = a / total;
    // The rest is pushed first, so the first group comes out first.
    if (w >= h) {
      stack.push(start + k, end, total - a, x + w * f, y, w * (1 - f), h);
      stack.push(start, start + k, a, x, y, w * f, h);
    } else {
      stack.push(start + k, end, total - a, x, y + h * f, w, h * (1 - f));
      stack.push(start, start + k, a, x, y, w, h * f);
    }
  }
  return tiles;
}
