// The call tree as table rows: depth first from the roots, a node's children only while its id is
// expanded. Node ids repeat where the same edge stands at the same depth under different callers, so
// rows are keyed by their path (child positions from the root), and such rows expand together.

import type { CallTreeNode } from "../../model/analysis/call_tree.ts";

export interface TreeRow {
  node: CallTreeNode;
  depth: number;
  /** Row index of the parent, -1 for a root. */
  parent: number;
  /** Position among its parent's children. */
  position: number;
}

export function visibleRows(roots: readonly CallTreeNode[], isExpanded: (id: string) => boolean): TreeRow[] {
  const rows: TreeRow[] = [];
  const visit = (nodes: readonly CallTreeNode[], depth: number, parent: number): void => {
    for (let position = 0; position < nodes.length; position++) {
      const node = nodes[position] as CallTreeNode;
      const index = rows.length;
      rows.push({ node, depth, parent, position });
      if (node.children.length > 0 && isExpanded(node.id)) visit(node.children, depth + 1, index);
    }
  };
  visit(roots, 0, -1);
  return rows;
}

/** The row's path: child positions from the root, e.g. "0.3.1"; unique per row (node ids are not). */
export function rowPath(rows: readonly TreeRow[], index: number): string {
  const parts: number[] = [];
  for (let i = index; i >= 0; i = (rows[i] as TreeRow).parent) parts.push((rows[i] as TreeRow).position);
  return parts.reverse().join(".");
}

/** Every node id of the tree. */
export function allNodeIds(roots: readonly CallTreeNode[]): Set<string> {
  const ids = new Set<string>();
  const stack = [...roots];
  for (let node = stack.pop(); node; node = stack.pop()) {
    ids.add(node.id);
    for (const child of node.children) stack.push(child);
  }
  return ids;
}

/**
 * Which nodes are expanded. "Expand all" is kept as a mark on the tree it was given for, with the ids
 * collapsed since, so opening a large tree needs no set of all its ids; otherwise the expanded ids.
 */
export type Expansion =
  { kind: "all"; tree: object; collapsed: ReadonlySet<string> } | { kind: "ids"; expanded: ReadonlySet<string> };

export function isExpanded(expansion: Expansion, id: string): boolean {
  if (expansion.kind === "all") return expansion.collapsed.size === 0 || !expansion.collapsed.has(id);
  return expansion.expanded.size > 0 && expansion.expanded.has(id);
}

/** The expansion for another tree: ids of the earlier tree keep their state, new ids start collapsed. */
export function carryExpansion(expansion: Expansion, roots: readonly CallTreeNode[]): Expansion {
  if (expansion.kind === "ids") return expansion;
  const expanded = allNodeIds(roots);
  for (const id of expansion.collapsed) expanded.delete(id);
  return { kind: "ids", expanded };
}

export function toggleExpansion(expansion: Expansion, id: string): Expansion {
  const flip = (ids: ReadonlySet<string>) => {
    const next = new Set(ids);
    if (next.has(id)) next.delete(id);
    else next.add(id);
    return next;
  };
  return expansion.kind === "all"
    ? { ...expansion, collapsed: flip(expansion.collapsed) }
    : { kind: "ids", expanded: flip(expansion.expanded) };
}
