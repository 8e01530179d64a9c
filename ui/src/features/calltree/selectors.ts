// What the call tree view derives from the current snapshot's records, once per record list, and
// from the selection and the hovered function: the treemap's focus and dashed tiles, the visible rows
// and how a row is marked.

import { memoByArgs, memoByRef, memoByRef2 } from "../../model/base/memo.ts";
import { buildCallTreeDetailed } from "../../model/analysis/call_tree.ts";
import type { CallTree } from "../../model/analysis/call_tree.ts";
import { layoutTreemap } from "../../model/analysis/treemap_layout.ts";
import type { TreemapTile } from "../../model/analysis/treemap_layout.ts";
import type { MetricRecord } from "../../model/formats/records.ts";
import { isExpanded, visibleRows } from "./rows.ts";
import type { Expansion, TreeRow } from "./rows.ts";

export interface CallTreeData {
  tree: CallTree;
  tiles: TreemapTile[];
  /** Caller edges per function address. */
  edgesPerFunction: ReadonlyMap<number, number>;
  /** The record of each (function address, caller site). */
  recordOf(fnAddress: number, callerSite: number): MetricRecord | undefined;
}

interface EdgeSlot {
  callerSite: number;
  record: MetricRecord;
  more: Map<number, MetricRecord> | null;
}

export const deriveCallTreeData = memoByRef((records: readonly MetricRecord[]): CallTreeData => {
  const tree = buildCallTreeDetailed(records);
  // The first record of each edge, by function address and then caller site (most functions have
  // one caller, so a second-level map exists only for the others).
  const byFunction = new Map<number, EdgeSlot>();
  const edgesPerFunction = new Map<number, number>();
  for (const r of records) {
    const slot = byFunction.get(r.fnAddress);
    if (!slot) byFunction.set(r.fnAddress, { callerSite: r.callerSite, record: r, more: null });
    else if (slot.callerSite !== r.callerSite) {
      slot.more ??= new Map();
      if (!slot.more.has(r.callerSite)) slot.more.set(r.callerSite, r);
    }
    edgesPerFunction.set(r.fnAddress, (edgesPerFunction.get(r.fnAddress) ?? 0) + 1);
  }
  return {
    tree,
    tiles: layoutTreemap(records),
    edgesPerFunction,
    recordOf: (fnAddress, callerSite) => {
      const slot = byFunction.get(fnAddress);
      return slot && slot.callerSite === callerSite ? slot.record : slot?.more?.get(callerSite);
    },
  };
});

/** A caller edge: a function's address and the site it was called from. */
export interface Edge {
  fnAddress: number;
  callerSite: number;
}

export function sameEdge(a: Edge | null | undefined, b: Edge | null | undefined): boolean {
  return !!a && !!b && a.fnAddress === b.fnAddress && a.callerSite === b.callerSite;
}

/** The rows of `tree` shown under `expansion`. */
export const treeRows = memoByRef2((tree: CallTree, expansion: Expansion): TreeRow[] =>
  visibleRows(tree.roots, (id) => isExpanded(expansion, id)),
);

/** The row of `edge`, or -1. */
export function rowIndexOf(rows: readonly TreeRow[], edge: Edge): number {
  return rows.findIndex((r) => sameEdge(r.node, edge));
}

/** The treemap's focus tile: the selected edge's, else the first; -1 without tiles. */
export const focusTile = memoByRef2((tiles: readonly TreemapTile[], selected: MetricRecord | null): number => {
  if (tiles.length === 0) return -1;
  const i = selected ? tiles.findIndex((t) => sameEdge(t.record, selected)) : -1;
  return i >= 0 ? i : 0;
});

/** The hovered function, when it has more than one caller edge to mark; null otherwise. */
export function markedFunction(hovered: number | null, edgesPerFunction: ReadonlyMap<number, number>): number | null {
  return hovered !== null && (edgesPerFunction.get(hovered) ?? 0) > 1 ? hovered : null;
}

/** The tiles drawn dashed: the other edges of the selected function and of the marked one. */
export const dashedTiles = memoByArgs(
  (tiles: readonly TreemapTile[], focus: number, selected: MetricRecord | null, marked: number | null) => {
    const out = new Set<number>();
    tiles.forEach((t, i) => {
      if (i === focus) return;
      if ((selected && t.record.fnAddress === selected.fnAddress) || t.record.fnAddress === marked) out.add(i);
    });
    return out as ReadonlySet<number>;
  },
);

/** How a row stands out: the selected edge, another edge of the selected or the marked function, or not. */
export function rowMark(
  edge: Edge,
  selected: MetricRecord | null,
  marked: number | null,
): "selected" | "related" | null {
  if (sameEdge(edge, selected)) return "selected";
  return (selected && edge.fnAddress === selected.fnAddress) || edge.fnAddress === marked ? "related" : null;
}

/** σ is an estimate from the histogram: shown only with a call and at least two bucketed durations. */
export function hasSigmaEstimate(record: MetricRecord | undefined): boolean {
  if (!record || record.callCount <= 0) return false;
  return record.buckets.reduce((sum, count) => sum + count, 0) >= 2;
}
