// What the call tree view derives from the current snapshot's records, once per record list.

import { memoByRef } from "../../model/base/memo.ts";
import { buildCallTreeDetailed } from "../../model/analysis/call_tree.ts";
import type { CallTree } from "../../model/analysis/call_tree.ts";
import { layoutTreemap } from "../../model/analysis/treemap_layout.ts";
import type { TreemapTile } from "../../model/analysis/treemap_layout.ts";
import type { MetricRecord } from "../../model/formats/records.ts";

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
