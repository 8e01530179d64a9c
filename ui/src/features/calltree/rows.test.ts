import { describe, expect, it } from "vitest";

import { buildCallTree } from "../../model/analysis/call_tree.ts";
import { edge } from "../../model/analysis/test_fixtures.ts";
import { allNodeIds, visibleRows } from "./rows.ts";

// log is called from a and from b; fmt, called by log, stands at depth 2 under both: two rows, one id.
const roots = buildCallTree([
  edge({ fn: "a", fnAddress: 0x10, totalCycles: 10 }),
  edge({ fn: "b", fnAddress: 0x20, totalCycles: 5 }),
  edge({ fn: "log", fnAddress: 0x30, callerSite: 0x10, caller: "a" }),
  edge({ fn: "log", fnAddress: 0x30, callerSite: 0x20, caller: "b" }),
  edge({ fn: "fmt", fnAddress: 0x40, callerSite: 0x30, caller: "log" }),
]);

describe("visibleRows", () => {
  it("keys rows by path, so repeated node ids stay distinct rows", () => {
    const rows = visibleRows(roots, allNodeIds(roots));
    expect(rows.map((r) => `${r.path} ${r.node.functionName}`)).toEqual(["0 a", "0.0 log", "0.0.0 fmt", "1 b", "1.0 log", "1.0.0 fmt"]);
    expect(rows[2]?.node.id).toBe(rows[5]?.node.id);
  });

  it("shows children only under expanded ids", () => {
    const logId = roots[0]?.children[0]?.id as string;
    const rows = visibleRows(roots, new Set([roots[0]?.id as string, roots[1]?.id as string, logId]));
    expect(rows.map((r) => r.node.functionName)).toEqual(["a", "log", "fmt", "b", "log"]);
    expect(visibleRows(roots, new Set()).map((r) => r.node.functionName)).toEqual(["a", "b"]);
  });
});
