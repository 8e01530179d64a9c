// A call hierarchy synthesised from caller edges. A dump holds one record per (function, call site)
// with that edge's own cycles, not a tree: children are found by caller name, so a function with
// several callers has its callees repeated under each of them, down to depth 12. On a dense call
// graph that repetition can reach millions of nodes, so the build stops expanding once a node budget
// is spent; below the budget the tree is complete.
//
// The tree is built breadth first: when the budget runs out, every level above the cut is complete
// and the nodes on the cut record how many direct callees they did not get.

import type { MetricRecord } from "../formats/records.ts";

export const kCallTreeMaxDepth = 12;

/** Nodes built before expansion stops (the roots are built even beyond it). */
export const kCallTreeNodeBudget = 100_000;

/** Steps spent counting the nodes a truncated tree left out before the count is given as a floor. */
export const kOmittedCountLimit = 1_000_000;

const kRootKey = "<root>";

export interface CallTreeNode {
  /** "{fnAddress}-{callerSite}-{depth}" in lower-case hex, or "virtual-{name}"; repeats by design. */
  id: string;
  functionName: string;
  fnAddress: number;
  callerSite: number;
  calls: number;
  selfCycles: number;
  inclusiveCycles: number;
  maxCycles: number;
  jitterCycles: number;
  stddevCycles: number;
  sharePercent: number;
  /** By inclusive cycles, largest first; ties in the order built. */
  children: CallTreeNode[];
  /** Direct callees not built because the node budget ran out; 0 in a complete tree. */
  omittedChildren: number;
}

export interface CallTreeTruncation {
  nodeBudget: number;
  /** Nodes of the complete tree that were not built (a floor when `exact` is false). */
  omittedNodes: number;
  exact: boolean;
}

export interface CallTree {
  roots: CallTreeNode[];
  nodeCount: number;
  /** Null when the tree is complete. */
  truncation: CallTreeTruncation | null;
}

/**
 * The nodes built so far in build order (parents before children), as parallel arrays: the interned
 * name each node's children are grouped under (its function, or a virtual entry point's name), its
 * depth and its parent's index (-1 for a root), which chains the ancestors for the recursion cut.
 */
class Built {
  readonly nodes: CallTreeNode[] = [];
  readonly names: number[] = [];
  readonly depths: number[] = [];
  readonly parents: number[] = [];

  add(node: CallTreeNode, name: number, depth: number, parent: number): void {
    this.nodes.push(node);
    this.names.push(name);
    this.depths.push(depth);
    this.parents.push(parent);
  }

  hasAncestor(index: number, name: number): boolean {
    for (let i = index; i >= 0; i = this.parents[i] as number) if (this.names[i] === name) return true;
    return false;
  }

  /** The names on the chain from `index` up to its root. */
  chain(index: number): number[] {
    const out: number[] = [];
    for (let i = index; i >= 0; i = this.parents[i] as number) out.push(this.names[i] as number);
    return out;
  }
}

/** Groups larger than this count their callees through a per-name tally instead of a scan. */
const kScanLimit = 16;

/**
 * The records grouped by parent name, in record order within each group, as flat arrays (a dump can
 * hold 65,535 edges; one object per group would mostly feed the garbage collector). Names are
 * interned: function names first, then virtual entry point names, which are never function names.
 */
class Grouping {
  /** Interned function name of each record. */
  readonly fnOf: Int32Array;
  /** Record indices ordered by group; group g is members[start[g] .. start[g + 1]). */
  readonly members: Int32Array;
  private readonly start: Int32Array;
  readonly calledByOther: Uint8Array;
  /** Interned names of the virtual entry points, in order of first appearance. */
  readonly virtualIds: number[] = [];
  readonly nameOf: string[] = [];
  private readonly tallies = new Map<number, Map<number, number>>();

  constructor(readonly records: readonly MetricRecord[]) {
    const n = records.length;
    const ids = new Map<string, number>();
    const intern = (name: string): number => {
      let id = ids.get(name);
      if (id === undefined) {
        id = this.nameOf.length;
        ids.set(name, id);
        this.nameOf.push(name);
      }
      return id;
    };
    this.fnOf = new Int32Array(n);
    for (let i = 0; i < n; i++) this.fnOf[i] = intern((records[i] as MetricRecord).functionName);
    const functionCount = this.nameOf.length;
    const functionId = (name: string): number => {
      const id = ids.get(name);
      return id !== undefined && id < functionCount ? id : -1;
    };

    // Slot of each record's group: 0 for the root, 1 + name id otherwise.
    const slot = new Int32Array(n);
    this.calledByOther = new Uint8Array(functionCount);
    for (let i = 0; i < n; i++) {
      const r = records[i] as MetricRecord;
      const base = callerBase(r.callerName);
      let key = -1;
      if (r.callerSite !== 0 && r.callerName !== kRootKey && base !== kRootKey) {
        // The caller's name as it stands, else without its offset, else a virtual entry point
        // (unresolved placeholder callers stay at the root).
        const exact = functionId(r.callerName);
        key = exact >= 0 ? exact : functionId(base);
        if (key < 0 && base !== "" && !base.startsWith("0x")) {
          const known = ids.has(base);
          key = intern(base);
          if (!known) this.virtualIds.push(key);
        }
      }
      if (key !== -1 && key !== this.fnOf[i]) this.calledByOther[this.fnOf[i] as number] = 1;
      slot[i] = key + 1;
    }

    // Counting sort by slot keeps record order within each group.
    const slots = this.nameOf.length + 1;
    this.start = new Int32Array(slots + 1);
    for (let i = 0; i < n; i++) {
      const g = (slot[i] as number) + 1;
      this.start[g] = (this.start[g] as number) + 1;
    }
    for (let g = 0; g < slots; g++) this.start[g + 1] = (this.start[g + 1] as number) + (this.start[g] as number);
    const fill = this.start.slice(0, slots);
    this.members = new Int32Array(n);
    for (let i = 0; i < n; i++) {
      const g = slot[i] as number;
      this.members[fill[g] as number] = i;
      fill[g] = (fill[g] as number) + 1;
    }
  }

  /** First and end position in `members` of the group under `name` (-1 for the root). */
  range(name: number): [number, number] {
    return [this.start[name + 1] as number, this.start[name + 2] as number];
  }

  /** How many records of the group under `name` would become children of node `index`. */
  calleeCount(name: number, built: Built, index: number): number {
    const [from, to] = this.range(name);
    if (to - from <= kScanLimit) {
      let count = 0;
      for (let m = from; m < to; m++)
        if (!built.hasAncestor(index, this.fnOf[this.members[m] as number] as number)) count++;
      return count;
    }
    let tally = this.tallies.get(name);
    if (!tally) {
      tally = new Map();
      for (let m = from; m < to; m++) {
        const fn = this.fnOf[this.members[m] as number] as number;
        tally.set(fn, (tally.get(fn) ?? 0) + 1);
      }
      this.tallies.set(name, tally);
    }
    // Names on an ancestor chain are distinct, so subtracting per name counts no record twice.
    let count = to - from;
    for (let i = index; i >= 0; i = built.parents[i] as number) count -= tally.get(built.names[i] as number) ?? 0;
    return count;
  }
}

/** The caller name up to its first "+" (offset suffix), unless the "+" comes first. */
function callerBase(callerName: string): string {
  const plus = callerName.indexOf("+");
  return plus > 0 ? callerName.slice(0, plus) : callerName;
}

function nodeOf(record: MetricRecord, depth: number): CallTreeNode {
  return {
    id: `${record.fnAddress.toString(16)}-${record.callerSite.toString(16)}-${depth}`,
    functionName: record.functionName,
    fnAddress: record.fnAddress,
    callerSite: record.callerSite,
    calls: record.callCount,
    selfCycles: record.totalCycles,
    inclusiveCycles: 0,
    maxCycles: record.maxCycles,
    jitterCycles: record.jitterCycles,
    stddevCycles: record.stddevCycles,
    sharePercent: 0,
    children: [],
    omittedChildren: 0,
  };
}

/** Counts the nodes of complete subtrees that were not built, giving up after `stepLimit` nodes. */
class OmittedCounter {
  count = 0;
  exact = true;

  constructor(
    private readonly grouping: Grouping,
    private readonly stepLimit: number,
  ) {}

  /** Adds every callee subtree of a node at `depth` under `name` whose ancestor chain is `chain`. */
  addCallees(name: number, depth: number, chain: number[]): void {
    const { fnOf, members } = this.grouping;
    const [from, to] = this.grouping.range(name);
    for (let m = from; m < to && this.exact; m++) {
      const callee = fnOf[members[m] as number] as number;
      if (chain.includes(callee)) continue;
      if (++this.count > this.stepLimit) {
        this.count = this.stepLimit;
        this.exact = false;
        return;
      }
      if (depth + 1 < kCallTreeMaxDepth) {
        chain.push(callee);
        this.addCallees(callee, depth + 1, chain);
        chain.pop();
      }
    }
  }
}

/**
 * The call hierarchy of `records` with at most `nodeBudget` nodes, or only the roots when they alone
 * exceed it; a node is expanded with all of its callees or none. No records give no roots.
 */
export function buildCallTreeDetailed(
  records: readonly MetricRecord[],
  nodeBudget: number = kCallTreeNodeBudget,
  omittedCountLimit: number = kOmittedCountLimit,
): CallTree {
  if (records.length === 0) return { roots: [], nodeCount: 0, truncation: null };
  let totalCycles = 0;
  for (const r of records) totalCycles += r.totalCycles;
  const shareBase = totalCycles === 0 ? 1 : totalCycles;

  const grouping = new Grouping(records);
  const { fnOf, members, calledByOther, virtualIds, nameOf } = grouping;

  // Roots: root edges of functions no other function calls, then the virtual entry points.
  const built = new Built();
  const [rootFrom, rootTo] = grouping.range(-1);
  for (let m = rootFrom; m < rootTo; m++) {
    const i = members[m] as number;
    const name = fnOf[i] as number;
    if (!calledByOther[name]) built.add(nodeOf(records[i] as MetricRecord, 0), name, 0, -1);
  }
  const virtualFrom = built.nodes.length;
  for (const id of virtualIds) {
    const [from, to] = grouping.range(id);
    if (from === to) continue;
    const name = nameOf[id] as string;
    built.add(
      {
        id: `virtual-${name}`,
        functionName: `${name} [entrypoint]`,
        fnAddress: (records[members[from] as number] as MetricRecord).callerSite,
        callerSite: 0,
        calls: 0,
        selfCycles: 0,
        inclusiveCycles: 0,
        maxCycles: 0,
        jitterCycles: 0,
        stddevCycles: 0,
        sharePercent: 0,
        children: [],
        omittedChildren: 0,
      },
      id,
      0,
      -1,
    );
  }
  const virtualTo = built.nodes.length;
  if (built.nodes.length === 0) {
    records.forEach((r, i) => built.add(nodeOf(r, 0), fnOf[i] as number, 0, -1));
  }
  const rootCount = built.nodes.length;
  const limit = Math.max(nodeBudget, rootCount);

  // Breadth first: the built list doubles as the queue.
  const frontier: number[] = [];
  for (let head = 0; head < built.nodes.length; head++) {
    const depth = built.depths[head] as number;
    if (depth >= kCallTreeMaxDepth) continue;
    const name = built.names[head] as number;
    const [from, to] = grouping.range(name);
    if (from === to) continue;
    const count = grouping.calleeCount(name, built, head);
    if (count === 0) continue;
    const parent = built.nodes[head] as CallTreeNode;
    if (frontier.length > 0 || built.nodes.length + count > limit) {
      parent.omittedChildren = count;
      frontier.push(head);
      continue;
    }
    for (let m = from; m < to; m++) {
      const i = members[m] as number;
      const callee = fnOf[i] as number;
      if (built.hasAncestor(head, callee)) continue;
      const child = nodeOf(records[i] as MetricRecord, depth + 1);
      parent.children.push(child);
      built.add(child, callee, depth + 1, head);
    }
  }

  // Children were built after their parents, so one backward pass sees every child first.
  for (let i = built.nodes.length - 1; i >= 0; i--) {
    const node = built.nodes[i] as CallTreeNode;
    const children = node.children;
    let inclusive = node.selfCycles;
    for (let c = 0; c < children.length; c++) inclusive += (children[c] as CallTreeNode).inclusiveCycles;
    node.inclusiveCycles = inclusive;
    node.sharePercent = Math.min(100, (inclusive / shareBase) * 100);
    if (i >= virtualFrom && i < virtualTo) {
      let calls = 0;
      let max = 0;
      for (const c of children) {
        calls += c.calls;
        if (c.maxCycles > max) max = c.maxCycles;
      }
      node.calls = calls;
      node.maxCycles = max;
    }
    if (children.length > 1) children.sort((a, b) => b.inclusiveCycles - a.inclusiveCycles);
  }

  const roots = built.nodes.slice(0, rootCount);
  roots.sort((a, b) => b.inclusiveCycles - a.inclusiveCycles);

  let truncation: CallTreeTruncation | null = null;
  if (frontier.length > 0) {
    const counter = new OmittedCounter(grouping, omittedCountLimit);
    for (const index of frontier) {
      counter.addCallees(built.names[index] as number, built.depths[index] as number, built.chain(index));
      if (!counter.exact) break;
    }
    truncation = { nodeBudget, omittedNodes: counter.count, exact: counter.exact };
  }
  return { roots, nodeCount: built.nodes.length, truncation };
}

/** The root nodes of the call hierarchy of `records` (see `buildCallTreeDetailed`). */
export function buildCallTree(
  records: readonly MetricRecord[],
  nodeBudget: number = kCallTreeNodeBudget,
): CallTreeNode[] {
  return buildCallTreeDetailed(records, nodeBudget).roots;
}
