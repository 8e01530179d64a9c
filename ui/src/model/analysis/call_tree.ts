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

/** The records grouped under one parent name. */
interface Group {
  records: MetricRecord[];
  /** Interned function name of each record. */
  names: number[];
  /** How many of the records each function name has. */
  perName: Map<number, number>;
}

interface Grouping {
  groups: Map<number, Group>;
  calledByOther: Set<number>;
  /** Interned names of the virtual entry points, in order of first appearance. */
  virtualIds: number[];
  nameOf: string[];
}

const kRootId = -1;

/** The caller name up to its first "+" (offset suffix), unless the "+" comes first. */
function callerBase(callerName: string): string {
  const plus = callerName.indexOf("+");
  return plus > 0 ? callerName.slice(0, plus) : callerName;
}

function groupByParent(records: readonly MetricRecord[]): Grouping {
  // Function names and virtual entry points share one numbering; a virtual name is never a function.
  const ids = new Map<string, number>();
  const nameOf: string[] = [];
  const intern = (name: string): number => {
    let id = ids.get(name);
    if (id === undefined) {
      id = nameOf.length;
      ids.set(name, id);
      nameOf.push(name);
    }
    return id;
  };
  for (const r of records) intern(r.functionName);
  const functionCount = nameOf.length;
  const isFunction = (name: string): boolean => {
    const id = ids.get(name);
    return id !== undefined && id < functionCount;
  };

  const groups = new Map<number, Group>();
  const calledByOther = new Set<number>();
  const virtualIds: number[] = [];
  for (const r of records) {
    const fn = ids.get(r.functionName) as number;
    const base = callerBase(r.callerName);
    let key: number;
    if (r.callerSite === 0 || r.callerName === kRootKey || base === kRootKey) key = kRootId;
    else if (isFunction(r.callerName)) key = ids.get(r.callerName) as number;
    else if (isFunction(base)) key = ids.get(base) as number;
    else if (base !== "" && !base.startsWith("0x")) {
      const known = ids.has(base);
      key = intern(base);
      if (!known) virtualIds.push(key);
    } else key = kRootId;
    if (key !== kRootId && key !== fn) calledByOther.add(fn);
    let group = groups.get(key);
    if (!group) {
      group = { records: [], names: [], perName: new Map() };
      groups.set(key, group);
    }
    group.records.push(r);
    group.names.push(fn);
    group.perName.set(fn, (group.perName.get(fn) ?? 0) + 1);
  }
  return { groups, calledByOther, virtualIds, nameOf };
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

/** How many records of `group` would become children of node `index` (those not among its ancestors). */
function calleeCount(group: Group, built: Built, index: number): number {
  // Names on an ancestor chain are distinct, so subtracting per name counts no record twice.
  let count = group.records.length;
  for (let i = index; i >= 0; i = built.parents[i] as number) count -= group.perName.get(built.names[i] as number) ?? 0;
  return count;
}

/** Counts the nodes of complete subtrees that were not built, giving up after `stepLimit` nodes. */
class OmittedCounter {
  count = 0;
  exact = true;

  constructor(
    private readonly groups: Map<number, Group>,
    private readonly stepLimit: number,
  ) {}

  /** Adds every callee subtree of a node at `depth` whose ancestor chain (itself included) is `chain`. */
  addCallees(group: Group, depth: number, chain: number[]): void {
    for (let i = 0; i < group.names.length && this.exact; i++) {
      const name = group.names[i] as number;
      if (chain.includes(name)) continue;
      if (++this.count > this.stepLimit) {
        this.count = this.stepLimit;
        this.exact = false;
        return;
      }
      const below = depth + 1 < kCallTreeMaxDepth ? this.groups.get(name) : undefined;
      if (below) {
        chain.push(name);
        this.addCallees(below, depth + 1, chain);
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

  const { groups, calledByOther, virtualIds, nameOf } = groupByParent(records);

  // Roots: root edges of functions no other function calls, then the virtual entry points.
  const built = new Built();
  const virtualNodes = new Set<CallTreeNode>();
  const rootGroup = groups.get(kRootId);
  if (rootGroup) {
    for (let i = 0; i < rootGroup.records.length; i++) {
      const name = rootGroup.names[i] as number;
      if (!calledByOther.has(name)) built.add(nodeOf(rootGroup.records[i] as MetricRecord, 0), name, 0, -1);
    }
  }
  for (const id of virtualIds) {
    const first = groups.get(id)?.records[0];
    if (!first) continue;
    const name = nameOf[id] as string;
    const node: CallTreeNode = {
      id: `virtual-${name}`,
      functionName: `${name} [entrypoint]`,
      fnAddress: first.callerSite,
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
    };
    virtualNodes.add(node);
    built.add(node, id, 0, -1);
  }
  if (built.nodes.length === 0) {
    const ids = new Map(nameOf.map((n, i) => [n, i]));
    for (const r of records) built.add(nodeOf(r, 0), ids.get(r.functionName) as number, 0, -1);
  }
  const rootCount = built.nodes.length;
  const limit = Math.max(nodeBudget, rootCount);

  // Breadth first: the built list doubles as the queue.
  const frontier: number[] = [];
  for (let head = 0; head < built.nodes.length; head++) {
    const depth = built.depths[head] as number;
    if (depth >= kCallTreeMaxDepth) continue;
    const group = groups.get(built.names[head] as number);
    if (!group) continue;
    const count = calleeCount(group, built, head);
    if (count === 0) continue;
    const parent = built.nodes[head] as CallTreeNode;
    if (frontier.length > 0 || built.nodes.length + count > limit) {
      parent.omittedChildren = count;
      frontier.push(head);
      continue;
    }
    for (let i = 0; i < group.records.length; i++) {
      const name = group.names[i] as number;
      if (built.hasAncestor(head, name)) continue;
      const child = nodeOf(group.records[i] as MetricRecord, depth + 1);
      parent.children.push(child);
      built.add(child, name, depth + 1, head);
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
    if (virtualNodes.has(node)) {
      let calls = 0;
      let max = 0;
      for (const c of node.children) {
        calls += c.calls;
        if (c.maxCycles > max) max = c.maxCycles;
      }
      node.calls = calls;
      node.maxCycles = max;
    }
    if (node.children.length > 1) node.children.sort((a, b) => b.inclusiveCycles - a.inclusiveCycles);
  }

  const roots = built.nodes.slice(0, rootCount);
  roots.sort((a, b) => b.inclusiveCycles - a.inclusiveCycles);

  let truncation: CallTreeTruncation | null = null;
  if (frontier.length > 0) {
    const counter = new OmittedCounter(groups, omittedCountLimit);
    for (const index of frontier) {
      counter.addCallees(groups.get(built.names[index] as number) as Group, built.depths[index] as number, built.chain(index));
      if (!counter.exact) break;
    }
    truncation = { nodeBudget, omittedNodes: counter.count, exact: counter.exact };
  }
  return { roots, nodeCount: built.nodes.length, truncation };
}

/** The root nodes of the call hierarchy of `records` (see `buildCallTreeDetailed`). */
export function buildCallTree(records: readonly MetricRecord[], nodeBudget: number = kCallTreeNodeBudget): CallTreeNode[] {
  return buildCallTreeDetailed(records, nodeBudget).roots;
}
