import fc from "fast-check";
import { describe, expect, it } from "vitest";

import type { MetricRecord } from "../formats/records.ts";
import { buildCallTree, buildCallTreeDetailed } from "./call_tree.ts";
import type { CallTreeNode } from "./call_tree.ts";
import { record } from "../testing/records.ts";

/** Name, depth-indented, of every node in table order: a compact picture of the tree's shape. */
function shape(roots: CallTreeNode[], depth = 0): string[] {
  return roots.flatMap((n) => [" ".repeat(depth) + n.functionName, ...shape(n.children, depth + 1)]);
}

function countNodes(roots: CallTreeNode[]): number {
  return roots.reduce((sum, n) => sum + 1 + countNodes(n.children), 0);
}

/** The recursive definition, written independently of the breadth-first builder. */
function referenceTree(
  records: MetricRecord[],
): { name: string; id: string; inclusive: number; children: unknown[] }[] {
  const known = new Set(records.map((r) => r.functionName));
  const groups = new Map<string, MetricRecord[]>();
  const called = new Set<string>();
  const virtual: string[] = [];
  for (const r of records) {
    const plus = r.callerName.indexOf("+");
    const base = plus > 0 ? r.callerName.slice(0, plus) : r.callerName;
    let key = "<root>";
    if (r.callerSite === 0 || r.callerName === "<root>" || base === "<root>") key = "<root>";
    else if (known.has(r.callerName)) key = r.callerName;
    else if (known.has(base)) key = base;
    else if (base !== "" && !base.startsWith("0x")) {
      key = base;
      if (!virtual.includes(base)) virtual.push(base);
    }
    if (key !== "<root>" && key !== r.functionName) called.add(r.functionName);
    groups.set(key, [...(groups.get(key) ?? []), r]);
  }
  type Ref = { name: string; id: string; inclusive: number; children: Ref[] };
  const sortDesc = (nodes: Ref[]) => nodes.sort((a, b) => b.inclusive - a.inclusive);
  const make = (r: MetricRecord, depth: number, ancestors: Set<string>): Ref => {
    const inner = new Set(ancestors).add(r.functionName);
    const children =
      depth < 12
        ? (groups.get(r.functionName) ?? [])
            .filter((c) => !inner.has(c.functionName))
            .map((c) => make(c, depth + 1, inner))
        : [];
    const inclusive = r.totalCycles + children.reduce((s, c) => s + c.inclusive, 0);
    return {
      name: r.functionName,
      id: `${r.fnAddress.toString(16)}-${r.callerSite.toString(16)}-${depth}`,
      inclusive,
      children: sortDesc(children),
    };
  };
  let roots: Ref[] = (groups.get("<root>") ?? [])
    .filter((r) => !called.has(r.functionName))
    .map((r) => make(r, 0, new Set()));
  for (const v of virtual) {
    const children = sortDesc((groups.get(v) ?? []).map((r) => make(r, 1, new Set([v]))));
    roots.push({
      name: `${v} [entrypoint]`,
      id: `virtual-${v}`,
      inclusive: children.reduce((s, c) => s + c.inclusive, 0),
      children,
    });
  }
  if (roots.length === 0) roots = records.map((r) => make(r, 0, new Set()));
  return sortDesc(roots);
}

function strip(nodes: CallTreeNode[]): unknown[] {
  return nodes.map((n) => ({
    name: n.functionName,
    id: n.id,
    inclusive: n.inclusiveCycles,
    children: strip(n.children),
  }));
}

const main = record({ fn: "main", fnAddress: 0x100, totalCycles: 1000, callCount: 1 });
const init = record({
  fn: "init",
  fnAddress: 0x200,
  callerSite: 0x110,
  caller: "main+0x10",
  totalCycles: 300,
  callCount: 2,
});
const uart = record({
  fn: "uart_send",
  fnAddress: 0x300,
  callerSite: 0x208,
  caller: "init+0x8",
  totalCycles: 200,
  callCount: 5,
});

describe("buildCallTree shapes", () => {
  it.each<{ name: string; records: MetricRecord[]; want: string[] }>([
    { name: "no records", records: [], want: [] },
    {
      name: "caller offsets resolve to the named caller",
      records: [main, init, uart],
      want: ["main", " init", "  uart_send"],
    },
    {
      name: "unknown named caller becomes a virtual entry point",
      records: [record({ fn: "task", fnAddress: 0x400, callerSite: 0x540, caller: "rtos_start+0x40" })],
      want: ["rtos_start [entrypoint]", " task"],
    },
    {
      name: "placeholder caller places the edge at the root",
      records: [record({ fn: "isr", fnAddress: 0x400, callerSite: 0x08000200 })],
      want: ["isr"],
    },
    {
      name: "a root edge of a function with a real caller is not shown",
      records: [main, init, record({ fn: "init", fnAddress: 0x200, totalCycles: 5 })],
      want: ["main", " init"],
    },
    {
      name: "a self-recursive edge never shows below itself",
      records: [main, record({ fn: "main", fnAddress: 0x100, callerSite: 0x150, caller: "main+0x50" })],
      want: ["main"],
    },
    {
      name: "only self calls: every record becomes a root",
      records: [record({ fn: "loop", fnAddress: 0x500, callerSite: 0x520, caller: "loop+0x20" })],
      want: ["loop"],
    },
    {
      name: "a callee repeats under each of its callers",
      records: [
        record({ fn: "a", fnAddress: 0x10, totalCycles: 10 }),
        record({ fn: "b", fnAddress: 0x20, totalCycles: 5 }),
        record({ fn: "log", fnAddress: 0x30, callerSite: 0x14, caller: "a+0x4" }),
        record({ fn: "log", fnAddress: 0x30, callerSite: 0x24, caller: "b+0x4" }),
      ],
      want: ["a", " log", "b", " log"],
    },
  ])("$name", ({ records, want }) => {
    expect(shape(buildCallTree(records))).toEqual(want);
  });

  it("sums inclusive cycles, calls and share", () => {
    const [root] = buildCallTree([main, init, uart]);
    expect(root?.inclusiveCycles).toBe(1500);
    expect(root?.sharePercent).toBe(100);
    expect(root?.children[0]?.inclusiveCycles).toBe(500);
    expect(root?.children[0]?.sharePercent).toBeCloseTo((500 / 1500) * 100);
    expect(root?.children[0]?.id).toBe("200-110-1");
  });

  it("gives a virtual entry point the first caller site, summed calls and the largest maximum", () => {
    const records = [
      record({
        fn: "t1",
        fnAddress: 0x400,
        callerSite: 0x540,
        caller: "rtos_start+0x40",
        callCount: 2,
        totalCycles: 50,
        maxCycles: 30,
      }),
      record({
        fn: "t2",
        fnAddress: 0x600,
        callerSite: 0x550,
        caller: "rtos_start+0x50",
        callCount: 3,
        totalCycles: 70,
        maxCycles: 40,
        jitterCycles: 9,
      }),
    ];
    const [v] = buildCallTree(records);
    expect(v).toMatchObject({
      id: "virtual-rtos_start",
      fnAddress: 0x540,
      callerSite: 0,
      calls: 5,
      selfCycles: 0,
      inclusiveCycles: 120,
      maxCycles: 40,
      jitterCycles: 0,
      stddevCycles: 0,
    });
    expect(v?.children.map((c) => c.id)).toEqual(["600-550-1", "400-540-1"]);
  });

  it("cuts a chain of 20 calls after depth 12", () => {
    const chain = Array.from({ length: 20 }, (_, i) =>
      record({
        fn: `f${i}`,
        fnAddress: 0x1000 + i * 16,
        callerSite: i === 0 ? 0 : 0x1000 + (i - 1) * 16 + 4,
        caller: i === 0 ? "<root>" : `f${i - 1}+0x4`,
      }),
    );
    const lines = shape(buildCallTree(chain));
    expect(lines).toHaveLength(13);
    expect(lines.at(-1)).toBe(" ".repeat(12) + "f12");
  });

  it("matches the recursive definition on random small graphs", () => {
    const names = ["a", "b", "c", "d", "e"];
    const arbRecord = fc.record({
      fn: fc.integer({ min: 0, max: 4 }),
      caller: fc.integer({ min: -2, max: 5 }),
      offset: fc.boolean(),
      total: fc.integer({ min: 0, max: 50 }),
    });
    fc.assert(
      fc.property(fc.array(arbRecord, { maxLength: 9 }), (specs) => {
        const records = specs.map((s, i) => {
          const fn = names[s.fn] as string;
          // -2: root edge; -1: placeholder caller; 5: an unknown named caller (virtual entry point).
          const callerName =
            s.caller === -2
              ? "<root>"
              : s.caller === -1
                ? "0x08000000"
                : s.caller === 5
                  ? "boot"
                  : (names[s.caller] as string);
          return record({
            fn,
            fnAddress: 0x100 * (s.fn + 1),
            callerSite: s.caller === -2 ? 0 : 0x1000 + i,
            caller: s.offset && s.caller >= 0 ? `${callerName}+0x${i}` : callerName,
            totalCycles: s.total,
          });
        });
        expect(strip(buildCallTree(records))).toEqual(referenceTree(records));
      }),
      { numRuns: 300 },
    );
  });
});

describe("node budget", () => {
  // Every function calls every other one: the complete tree repeats callees under every caller.
  function dense(n: number): MetricRecord[] {
    const records: MetricRecord[] = [record({ fn: "f0", fnAddress: 0x10, totalCycles: 1 })];
    for (let callee = 1; callee < n; callee++) {
      for (let caller = 0; caller < n; caller++) {
        if (caller !== callee) {
          records.push(
            record({
              fn: `f${callee}`,
              fnAddress: 0x10 * (callee + 1),
              callerSite: 0x10 * (caller + 1) + 2,
              caller: `f${caller}+0x2`,
            }),
          );
        }
      }
    }
    return records;
  }

  it("leaves a tree below the budget complete", () => {
    const records = dense(4);
    const full = buildCallTreeDetailed(records);
    expect(full.truncation).toBeNull();
    expect(full.nodeCount).toBe(countNodes(full.roots));
    expect(strip(full.roots)).toEqual(referenceTree(records));
  });

  it.each([
    { name: "just below the complete size", budget: 15 },
    { name: "a small budget", budget: 5 },
    { name: "roots only", budget: 1 },
  ])("stops expanding at $name and counts every node left out", ({ budget }) => {
    const records = dense(4);
    const complete = countNodes(buildCallTree(records));
    const tree = buildCallTreeDetailed(records, budget);
    expect(tree.nodeCount).toBeLessThanOrEqual(Math.max(budget, tree.roots.length));
    expect(tree.nodeCount).toBe(countNodes(tree.roots));
    expect(tree.truncation).toEqual({ nodeBudget: budget, omittedNodes: complete - tree.nodeCount, exact: true });
    const cut = (nodes: CallTreeNode[]): number => nodes.reduce((s, n) => s + n.omittedChildren + cut(n.children), 0);
    expect(cut(tree.roots)).toBeGreaterThan(0);
  });

  it("expands levels breadth first, so every level above the cut is complete", () => {
    const tree = buildCallTreeDetailed(dense(4), 5);
    // f0 and its three callees (depth 1) fit; f1's two callees would exceed the budget.
    expect(shape(tree.roots)).toEqual(["f0", " f1", " f2", " f3"]);
    expect(tree.roots[0]?.children.map((c) => c.omittedChildren)).toEqual([2, 2, 2]);
  });

  it("gives the left-out count as a floor when counting would take too long", () => {
    const tree = buildCallTreeDetailed(dense(8), 100, 1000);
    expect(tree.truncation).toEqual({ nodeBudget: 100, omittedNodes: 1000, exact: false });
  });

  it("truncates a dense 64-function graph at the default budget", () => {
    const tree = buildCallTreeDetailed(dense(64));
    expect(tree.nodeCount).toBeLessThanOrEqual(100_000);
    expect(tree.truncation?.omittedNodes).toBeGreaterThan(0);
  });
});
