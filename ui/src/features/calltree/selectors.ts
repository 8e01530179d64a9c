// What the call tree view derives from the current snapshot's records, once per record list.

import { memoByRef } from "../../app/selectors.ts";
import { buildCallTreeDetailed } from "../../model/analysis/call_tree.ts";
import type { CallTree } from "../../model/analysis/call_tree.ts";
import { layoutTreemap } from "../../model/analysis/treemap_layout.ts";
import type { TreemapTile } from "../../model/analysis/treemap_layout.ts";
import type { MetricRecord } from "../../model/formats/records.ts";
import { allNodeIds } from "./rows.ts";

export interface CallTreeData {
  tree: CallTree;
  tiles: TreemapTile[];
  ids: ReadonlySet<string>;
  /** Caller edges per function address. */
  edgesPerFunction: ReadonlyMap<number, number>;
  /** The record of each (function address, caller site). */
  recordOf(fnAddress: number, callerSite: number): MetricRecord | undefined;
}

export function edgeKey(fnAddress: number, callerSite: number): string {
  return `${fnAddress}:${callerSite}`;
}

export const deriveCallTreeData = memoByRef((records: readonly MetricRecord[]): CallTreeData => {
  const tree = buildCallTreeDetailed(records);
  const byEdge = new Map<string, MetricRecord>();
  const edgesPerFunction = new Map<number, number>();
  for (const r of records) {
    const key = edgeKey(r.fnAddress, r.callerSite);
    if (!byEdge.has(key)) byEdge.set(key, r);
    edgesPerFunction.set(r.fnAddress, (edgesPerFunction.get(r.fnAddress) ?? 0) + 1);
  }
  return {
    tree,
    tiles: layoutTreemap(records),
    ids: allNodeIds(tree.roots),
    edgesPerFunction,
    recordOf: (fnAddress, callerSite) => byEdge.get(edgeKey(fnAddress, callerSite)),
  };
});
