// The call tree as table rows: depth first from the roots, a node's children only while its id is
// expanded. Node ids repeat where the same edge stands at the same depth under different callers, so
// rows are keyed by their path (child positions from the root), and such rows expand together.

import type { CallTreeNode } from "../../model/analysis/call_tree.ts";

export interface TreeRow {
  node: CallTreeNode;
  depth: number;
  /** Child positions from the root, e.g. "0.3.1"; unique per row. */
  path: string;
}

export function visibleRows(roots: readonly CallTreeNode[], expanded: ReadonlySet<string>): TreeRow[] {
  const rows: TreeRow[] = [];
  const visit = (nodes: readonly CallTreeNode[], depth: number, prefix: string): void => {
    nodes.forEach((node, i) => {
      const path = prefix === "" ? String(i) : `${prefix}.${i}`;
      rows.push({ node, depth, path });
      if (node.children.length > 0 && expanded.has(node.id)) visit(node.children, depth + 1, path);
    });
  };
  visit(roots, 0, "");
  return rows;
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
