// Treemap of caller edges: one tile per record with cycles, its area proportional to its total (self)
// cycles, laid out by recursive halving in a 1000 × 360 box. Halving is done with an explicit stack:
// a skewed profile (each edge larger than all smaller ones together) splits off one tile per level,
// which would overflow the call stack on tens of thousands of edges if done recursively.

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

interface Box {
  /** Items [start, end) of the sorted list. */
  start: number;
  end: number;
  total: number;
  x: number;
  y: number;
  w: number;
  h: number;
}

/** Tiles depth first, the first group of each split before the rest. */
export function layoutTreemap(records: readonly MetricRecord[]): TreemapTile[] {
  const items = records.filter((r) => r.totalCycles > 0).sort((a, b) => b.totalCycles - a.totalCycles);
  let sum = 0;
  for (const r of items) sum += r.totalCycles;
  const tiles: TreemapTile[] = [];
  if (items.length === 0) return tiles;
  const stack: Box[] = [{ start: 0, end: items.length, total: sum, x: 0, y: 0, w: kTreemapWidth, h: kTreemapHeight }];
  while (stack.length > 0) {
    const { start, end, total, x, y, w, h } = stack.pop() as Box;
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
    let a = (items[start] as MetricRecord).totalCycles;
    while (k < count - 1) {
      const next = (items[start + k] as MetricRecord).totalCycles;
      if (!(Math.abs(half - a - next) < Math.abs(half - a))) break;
      a += next;
      k++;
    }
    const f = a / total;
    const first: Box = { start, end: start + k, total: a, x, y, w, h };
    const rest: Box = { start: start + k, end, total: total - a, x, y, w, h };
    if (w >= h) {
      first.w = w * f;
      rest.x = x + w * f;
      rest.w = w * (1 - f);
    } else {
      first.h = h * f;
      rest.y = y + h * f;
      rest.h = h * (1 - f);
    }
    stack.push(rest, first);
  }
  return tiles;
}
