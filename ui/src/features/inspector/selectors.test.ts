import { describe, expect, it } from "vitest";

import { record } from "../../model/testing/records.ts";
import { callSitesOf, inspectorBudget, shownDemangledName } from "./selectors.ts";

// Two call sites of "ctl" (maxima 120 and 150) and another function.
const ctl = (fields: Parameters<typeof record>[0] = {}) => [
  record({ fn: "ctl", callerSite: 0x10, maxCycles: 120, ...fields }),
  record({ fn: "ctl", callerSite: 0x20, maxCycles: 150, ...fields }),
  record({ fn: "other", fnAddress: 0x08000200, maxCycles: 999 }),
];

describe("the inspector's budget of a function", () => {
  it.each([
    ["no budget", ctl(), "no-budget", { kind: "no-budget" }, 165],
    [
      "within: the largest maximum of all call sites",
      ctl({ budgetCycles: 200 }),
      "within",
      { kind: "headroom", margin: 50 },
      200,
    ],
    [
      "a maximum equal to the budget is no breach",
      ctl({ budgetCycles: 150 }),
      "within",
      { kind: "headroom", margin: 0 },
      150,
    ],
    ["breach", ctl({ budgetCycles: 100 }), "breach", { kind: "breach", over: 50, overPercent: 50 }, 100],
    [
      "a firmware breach outranks the headroom in the badge only",
      ctl({ budgetCycles: 200, slaBreaches: 1 }),
      "breach",
      { kind: "headroom", margin: 50 },
      200,
    ],
    ["never called", ctl({ callCount: 0 }), "no-measurement", { kind: "no-calls" }, 165],
    [
      "never called, with a budget",
      ctl({ callCount: 0, budgetCycles: 200 }),
      "no-measurement",
      { kind: "no-calls" },
      200,
    ],
  ] as const)("%s", (_name, records, badge, feedback, proposed) => {
    const budget = inspectorBudget(records, records[0] as (typeof records)[number]);
    expect(budget).toMatchObject({ badge, feedback, proposed, observedMax: 150 });
  });

  it("falls back to the edge's own maximum when the list lacks the function", () => {
    expect(inspectorBudget([], record({ maxCycles: 7 }))).toMatchObject({
      observedMax: 7,
      proposed: 8,
      badge: "no-measurement",
    });
  });
});

describe("the call sites of a function", () => {
  it("shares the cycles of the function's sites only, and names inlined callers", () => {
    const frames = [
      { function: "inner", file: "a.c", line: 3 },
      { function: null, file: null, line: null },
    ];
    const records = [
      record({ callerSite: 0x10, totalCycles: 300 }),
      record({ fnAddress: 0x08000200, totalCycles: 5000 }),
      record({ callerSite: 0x20, totalCycles: 100, callerInlineFrames: frames }),
      record({ callerSite: 0x30, totalCycles: 0, callerInlineFrames: [frames[0] as (typeof frames)[number]] }),
    ];
    const sites = callSitesOf(records, 0x08000100);
    expect(sites.map((s) => [s.record.callerSite, s.sharePercent, s.inlined])).toEqual([
      [0x10, 75, null],
      [0x20, 25, "inner (a.c:3) ← <inline>"],
      [0x30, 0, null],
    ]);
    expect(callSitesOf(records, 0x08000100)).toBe(sites);
    expect(callSitesOf([...records], 0x08000100)).not.toBe(sites);
  });

  it("gives every site 0 % when none has cycles", () => {
    const sites = callSitesOf([record({ totalCycles: 0 }), record({ callerSite: 4, totalCycles: 0 })], 0x08000100);
    expect(sites.map((s) => s.sharePercent)).toEqual([0, 0]);
  });
});

describe("the demangled name", () => {
  it.each([
    ["shown when it says more", { fn: "_Z3fooi", demangledName: "foo(int)" }, "foo(int)"],
    ["left out when it is the name", { fn: "foo", demangledName: "foo" }, null],
    ["left out when absent", { fn: "foo" }, null],
  ] as const)("%s", (_name, spec, expected) => {
    expect(shownDemangledName(record(spec))).toBe(expected);
  });
});
