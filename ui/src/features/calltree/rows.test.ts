import { describe, expect, it } from "vitest";

import { buildCallTree } from "../../model/analysis/call_tree.ts";
import { record } from "../../model/testing/records.ts";
import { carryExpansion, isExpanded, rowPath, toggleExpansion, visibleRows } from "./rows.ts";
import type { Expansion } from "./rows.ts";

// log is called from a and from b; fmt, called by log, stands at depth 2 under both: two rows, one id.
const roots = buildCallTree([
  record({ fn: "a", fnAddress: 0x10, totalCycles: 10 }),
  record({ fn: "b", fnAddress: 0x20, totalCycles: 5 }),
  record({ fn: "log", fnAddress: 0x30, callerSite: 0x10, caller: "a" }),
  record({ fn: "log", fnAddress: 0x30, callerSite: 0x20, caller: "b" }),
  record({ fn: "fmt", fnAddress: 0x40, callerSite: 0x30, caller: "log" }),
]);

describe("visibleRows", () => {
  it("keys rows by path, so repeated node ids stay distinct rows", () => {
    const rows = visibleRows(roots, () => true);
    expect(rows.map((r, i) => `${rowPath(rows, i)} ${r.node.functionName}`)).toEqual([
      "0 a",
      "0.0 log",
      "0.0.0 fmt",
      "1 b",
      "1.0 log",
      "1.0.0 fmt",
    ]);
    expect(rows[2]?.node.id).toBe(rows[5]?.node.id);
  });

  it("shows children only under expanded ids", () => {
    const logId = roots[0]?.children[0]?.id as string;
    const open = new Set([roots[0]?.id as string, roots[1]?.id as string, logId]);
    const rows = visibleRows(roots, (id) => open.has(id));
    expect(rows.map((r) => r.node.functionName)).toEqual(["a", "log", "fmt", "b", "log"]);
    expect(visibleRows(roots, () => false).map((r) => r.node.functionName)).toEqual(["a", "b"]);
  });
});

describe("expansion", () => {
  const names = (e: Expansion, tree = roots) =>
    visibleRows(tree, (id) => isExpanded(e, id)).map((r) => r.node.functionName);
  const all: Expansion = { kind: "all", tree: roots, collapsed: new Set() };

  it("collapses and reopens one node while everything else stays open", () => {
    const aId = roots[0]?.id as string;
    const collapsed = toggleExpansion(all, aId);
    expect(names(collapsed)).toEqual(["a", "b", "log", "fmt"]);
    expect(names(toggleExpansion(collapsed, aId))).toEqual(names(all));
  });

  it("keeps the state of known ids for a new tree and opens no new ids", () => {
    const next = buildCallTree([
      record({ fn: "a", fnAddress: 0x10, totalCycles: 10 }),
      record({ fn: "log", fnAddress: 0x30, callerSite: 0x10, caller: "a" }),
      record({ fn: "c", fnAddress: 0x50, totalCycles: 1 }),
      record({ fn: "log", fnAddress: 0x30, callerSite: 0x50, caller: "c" }),
    ]);
    const carried = carryExpansion(toggleExpansion(all, roots[0]?.id as string), roots);
    expect(names(carried, next)).toEqual(["a", "c"]);
    expect(names(toggleExpansion(carried, next[1]?.id as string), next)).toEqual(["a", "c", "log"]);
  });
});
