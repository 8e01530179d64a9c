import { describe, expect, it } from "vitest";

import {
  breachedFunctions,
  budgetStatusLine,
  commitBudgetField,
  evaluateBudgets,
  mergeBudgets,
  mergeBudgetsIntoDump,
  parseMarginEntry,
  parseWarnPercentEntry,
  sanitizeBudgets,
  sanitizeWarnPercent,
  suggestBudgets,
  withBudget,
  withBudgetForAddress,
} from "./budgets.ts";
import type { BudgetRow, PageBudgets } from "./budgets.ts";
import { record, snapshot } from "../testing/records.ts";

const budgets = (entries: [string, number][] = []): PageBudgets => new Map(entries);

describe("evaluateBudgets", () => {
  it.each([
    {
      name: "page budget against the larger maximum of two edges",
      records: [
        record({ functionName: "PID_ComputeTorque", maxCycles: 900 }),
        record({ functionName: "PID_ComputeTorque", maxCycles: 1200 }),
      ],
      page: [["PID_ComputeTorque", 1000]] as [string, number][],
      warn: 90,
      want: { observedMax: 1200, usedPercent: 120, headroom: -200, status: "BREACH", source: "celqor", budget: 1000 },
    },
    {
      name: "95 % used is at risk at 90",
      records: [record({ fn: "fn", maxCycles: 950 })],
      page: [["fn", 1000]] as [string, number][],
      warn: 90,
      want: { usedPercent: 95, status: "AT RISK" },
    },
    {
      name: "95 % used is ok at 96",
      records: [record({ fn: "fn", maxCycles: 950 })],
      page: [["fn", 1000]] as [string, number][],
      warn: 96,
      want: { status: "OK", headroom: 50 },
    },
    {
      name: "maximum equal to the budget is at risk, not a breach",
      records: [record({ fn: "fn", maxCycles: 1000 })],
      page: [["fn", 1000]] as [string, number][],
      warn: 100,
      want: { status: "AT RISK", usedPercent: 100, headroom: 0 },
    },
    {
      name: "firmware breaches without a budget",
      records: [record({ slaBreaches: 3 })],
      page: [] as [string, number][],
      warn: 90,
      want: { status: "BREACH", firmwareBreaches: 3, source: null, budget: null, usedPercent: null, headroom: null },
    },
    {
      name: "the smallest firmware budget of the edges",
      records: [record({ budgetCycles: 700, maxCycles: 100 }), record({ budgetCycles: 500, maxCycles: 100 })],
      page: [] as [string, number][],
      warn: 90,
      want: { budget: 500, source: "firmware", status: "OK" },
    },
    {
      name: "firmware budgets that are not positive safe integers are ignored",
      records: [record({ budgetCycles: 0 }), record({ budgetCycles: 2.5 }), record({ budgetCycles: -4 })],
      page: [] as [string, number][],
      warn: 90,
      want: { budget: null, source: null, status: "NO BUDGET" },
    },
    {
      name: "firmware breaches with a met budget are still a breach",
      records: [record({ budgetCycles: 1000, maxCycles: 10, slaBreaches: 1 })],
      page: [] as [string, number][],
      warn: 90,
      want: { status: "BREACH", source: "firmware" },
    },
  ])("$name", ({ records, page, warn, want }) => {
    const rows = evaluateBudgets(records, budgets(page), warn);
    expect(rows).toHaveLength(1);
    expect(rows[0]).toMatchObject(want);
  });

  it("names that are also Object.prototype members are ordinary budgets", () => {
    const records = ["constructor", "__proto__", "toString", "hasOwnProperty"].map((n) =>
      record({ functionName: n, maxCycles: 100 }),
    );
    const rows = evaluateBudgets(
      records,
      budgets([
        ["__proto__", 50],
        ["constructor", 200],
      ]),
    );
    const byName = new Map(rows.map((r) => [r.functionName, r]));
    expect(byName.get("__proto__")).toMatchObject({ status: "BREACH", budget: 50, source: "celqor" });
    expect(byName.get("constructor")).toMatchObject({ status: "OK", budget: 200, source: "celqor" });
    expect(byName.get("toString")).toMatchObject({ status: "NO BUDGET", budget: null, source: null });
    expect(rows).toHaveLength(4);
  });

  it("sorts by status, then used percent descending, then name", () => {
    const records = [
      record({ functionName: "zeta", maxCycles: 10 }),
      record({ functionName: "ok_low", maxCycles: 10 }),
      record({ functionName: "ok_high", maxCycles: 80 }),
      record({ functionName: "risk", maxCycles: 95 }),
      record({ functionName: "alpha", maxCycles: 10 }),
      record({ functionName: "breach_small", maxCycles: 101 }),
      record({ functionName: "breach_fw", maxCycles: 1, slaBreaches: 1 }),
      record({ functionName: "breach_big", maxCycles: 300 }),
    ];
    const page = budgets([
      ["ok_low", 100],
      ["ok_high", 100],
      ["risk", 100],
      ["breach_small", 100],
      ["breach_big", 100],
    ]);
    expect(evaluateBudgets(records, page).map((r) => r.functionName)).toEqual([
      "breach_big",
      "breach_small",
      "breach_fw",
      "risk",
      "ok_high",
      "ok_low",
      "alpha",
      "zeta",
    ]);
  });
});

describe("breachedFunctions", () => {
  it("lists the breached names in row order", () => {
    const rows = evaluateBudgets(
      [
        record({ functionName: "a", maxCycles: 5 }),
        record({ functionName: "b", maxCycles: 500 }),
        record({ functionName: "c", slaBreaches: 1 }),
      ],
      budgets([
        ["a", 10],
        ["b", 100],
      ]),
    );
    expect(breachedFunctions(rows)).toEqual(["b", "c"]);
  });
});

describe("suggestBudgets", () => {
  const records = [
    record({ functionName: "odd", maxCycles: 333 }),
    record({ functionName: "round", maxCycles: 1000 }),
    record({ functionName: "idle", maxCycles: 0 }),
    record({ functionName: "fw", maxCycles: 400, budgetCycles: 800 }),
    record({ functionName: "page", maxCycles: 400 }),
  ];
  const page = budgets([["page", 50]]);

  it.each([
    {
      name: "fill missing",
      replaceAll: false,
      want: [
        ["page", 50],
        ["odd", 367],
        ["round", 1100],
      ],
    },
    {
      name: "replace all",
      replaceAll: true,
      want: [
        ["page", 440],
        ["odd", 367],
        ["round", 1100],
        ["fw", 440],
      ],
    },
  ])("$name with margin 10", ({ replaceAll, want }) => {
    const out = suggestBudgets(records, page, 10, replaceAll);
    expect(new Map(out)).toEqual(new Map(want as [string, number][]));
    expect(page.get("page")).toBe(50); // input untouched
  });

  it("a margin of 0 keeps the maximum", () => {
    expect(suggestBudgets([record({ fn: "fn", maxCycles: 777 })], budgets(), 0).get("fn")).toBe(777);
  });
});

describe("mergeBudgets", () => {
  it("is the same list without page budgets, and leaves the input untouched", () => {
    const records = [record({ functionName: "a" }), record({ functionName: "b", budgetCycles: 9 })];
    expect(mergeBudgets(records, budgets())).toBe(records);
    const merged = mergeBudgets(
      records,
      budgets([
        ["b", 40],
        ["__proto__", 5],
      ]),
    );
    expect(merged.map((r) => r.budgetCycles)).toEqual([undefined, 40]);
    expect(merged[0]).toBe(records[0]);
    expect(records[1]?.budgetCycles).toBe(9);
  });

  it("keeps the snapshot object when no record changes", () => {
    const d = snapshot([record({ functionName: "a" })]);
    expect(mergeBudgetsIntoDump(d, budgets([["other", 3]]))).toBe(d);
    const merged = mergeBudgetsIntoDump(d, budgets([["a", 3]]));
    expect(merged).not.toBe(d);
    expect(merged.header).toBe(d.header);
    expect(merged.records[0]?.budgetCycles).toBe(3);
  });
});

describe("budget map edits", () => {
  it("withBudget sets, removes, and keeps identity when nothing changes", () => {
    const start = budgets([["a", 1]]);
    expect(withBudget(start, "a", 1)).toBe(start);
    expect(withBudget(start, "b", null)).toBe(start);
    expect(withBudget(start, "b", 0)).toBe(start);
    expect([...withBudget(start, "constructor", 5)]).toEqual([
      ["a", 1],
      ["constructor", 5],
    ]);
    expect([...withBudget(start, "a", null)]).toEqual([]);
  });

  it("withBudgetForAddress gives the budget to the name of the first record at the address", () => {
    const records = [
      record({ fnAddress: 1, functionName: "one" }),
      record({ fnAddress: 2, functionName: "two" }),
      record({ fnAddress: 2, functionName: "alias" }),
    ];
    expect([...withBudgetForAddress(budgets(), records, 2, 99)]).toEqual([["two", 99]]);
    expect(withBudgetForAddress(budgets(), records, 3, 99).size).toBe(0);
  });
});

describe("field entries", () => {
  it.each([
    ["90", 90],
    [" 1 ", 1],
    ["100", 100],
    ["0", null],
    ["101", null],
    ["95.5", null],
    ["", null],
    ["abc", null],
  ])("warn percent %j → %j", (text, want) => {
    expect(parseWarnPercentEntry(text)).toBe(want);
  });

  it.each([
    [95, 95],
    [0, 90],
    [95.5, 90],
    ["95", 90],
    [undefined, 90],
  ])("sanitizeWarnPercent(%j) → %j", (value, want) => {
    expect(sanitizeWarnPercent(value)).toBe(want);
  });

  it.each<[string, string, [string, number][]]>([
    ["a budget named __proto__ is dropped", '{"__proto__":100,"X":7}', [["X", 7]]],
    [
      "other prototype names are kept",
      '{"constructor":5,"toString":6}',
      [
        ["constructor", 5],
        ["toString", 6],
      ],
    ],
    ["an empty name is dropped", '{"":4,"a":1}', [["a", 1]]],
    ["values that are not positive safe integers", '{"z":0,"n":-5,"f":1.5,"t":"100","b":9007199254740992}', []],
    ["an array", "[5,6]", []],
    ["null", "null", []],
    ["a number", "12", []],
  ])("sanitizeBudgets: %s", (_name, json, want) => {
    expect([...sanitizeBudgets(JSON.parse(json))]).toEqual(want);
  });

  it.each([
    ["10", 10],
    ["", 0],
    ["0", 0],
    ["1000", 1000],
    ["2.5", 2.5],
    ["1001", null],
    ["-1", null],
    ["x", null],
  ])("margin %j → %j", (text, want) => {
    expect(parseMarginEntry(text)).toBe(want);
  });

  const row = (fields: Partial<BudgetRow>): BudgetRow => ({
    functionName: "f",
    budget: 800,
    observedMax: 100,
    firmwareBreaches: 0,
    usedPercent: 12.5,
    status: "OK",
    source: "firmware",
    headroom: 700,
    ...fields,
  });

  it.each([
    { name: "empty on a celqor row removes", text: "  ", row: row({ source: "celqor" }), want: { kind: "remove" } },
    { name: "empty on a firmware row keeps", text: "", row: row({ source: "firmware" }), want: { kind: "keep" } },
    { name: "a new value sets", text: " 900 ", row: row({}), want: { kind: "set", cycles: 900 } },
    { name: "the firmware value stays firmware", text: "800", row: row({}), want: { kind: "keep" } },
    { name: "zero is discarded", text: "0", row: row({}), want: { kind: "keep" } },
    { name: "a negative is discarded", text: "-5", row: row({}), want: { kind: "keep" } },
    { name: "a decimal is discarded", text: "12.5", row: row({}), want: { kind: "keep" } },
    { name: "too large is discarded", text: "9007199254740992", row: row({}), want: { kind: "keep" } },
    { name: "hex is discarded", text: "0x10", row: row({}), want: { kind: "keep" } },
  ])("commit: $name", ({ text, row: r, want }) => {
    expect(commitBudgetField(text, r)).toEqual(want);
  });
});

describe("budgetStatusLine", () => {
  it("counts the statuses, or says there is nothing", () => {
    expect(budgetStatusLine([])).toBe("No measurements loaded; budget status is unavailable.");
    const rows = evaluateBudgets(
      [
        record({ functionName: "a", maxCycles: 200 }),
        record({ functionName: "b", maxCycles: 95 }),
        record({ functionName: "c" }),
        record({ functionName: "d" }),
      ],
      budgets([
        ["a", 100],
        ["b", 100],
        ["c", 1000],
      ]),
    );
    expect(budgetStatusLine(rows)).toBe("1 breach · 1 at risk · 1 ok · 1 without budget");
  });
});
