import fc from "fast-check";
import { describe, expect, it } from "vitest";

import {
  buildMetricsIndex,
  filterMetrics,
  formatAddress,
  grandTotal,
  metricsIndexFor,
  nextSort,
  slaBadge,
  sortMetrics,
  sparklineHeights,
  visibleMetrics,
} from "./metrics_rows.ts";
import type { MetricSortKey } from "./metrics_rows.ts";
import { record, snapshot } from "../testing/records.ts";
import type { MetricRecord } from "../formats/records.ts";
import { compactDump } from "../formats/record_table.ts";
import { applySymbols } from "../symbols/apply_symbols.ts";
import type { SymbolMap } from "../symbols/symbol_map.ts";

const g = (n: number): string => n.toLocaleString(undefined, { maximumFractionDigits: 0 });

describe("filterMetrics", () => {
  const records = [
    record({
      functionName: "FOC_ControlLoop",
      fnAddress: 0x08000100,
      callerName: "main",
      sourceLocation: "motor.c:10",
    }),
    record({ functionName: "PID_Update", fnAddress: 0x08000200, callerName: "foc_step", sourceLocation: "pid.c:4" }),
    record({
      functionName: "UART_Tx",
      fnAddress: 0x20001000,
      callerName: "main",
      sourceLocation: "drivers/foc_uart.c:7",
    }),
    record({ functionName: "Idle", fnAddress: 0x0000abcd, callerName: "<root>", sourceLocation: "??:0" }),
  ];
  const index = buildMetricsIndex(records);
  const names = (text: string): string[] => filterMetrics(index, text).map((i) => records[i]?.functionName ?? "?");

  it.each([
    {
      name: "empty passes all in snapshot order",
      text: "   ",
      want: ["FOC_ControlLoop", "PID_Update", "UART_Tx", "Idle"],
    },
    {
      name: "trimmed, case-insensitive over name, caller and source",
      text: "  FOC ",
      want: ["FOC_ControlLoop", "PID_Update", "UART_Tx"],
    },
    { name: "unpadded address", text: "0x8000100", want: ["FOC_ControlLoop"] },
    { name: "address digits without 0x", text: "8000200", want: ["PID_Update"] },
    { name: "zero-padded address as the table shows it", text: "0x08000100", want: ["FOC_ControlLoop"] },
    { name: "zero-padded address in upper case", text: "0X0000ABCD", want: ["Idle"] },
    { name: "unpadded short address", text: "0xabcd", want: ["Idle"] },
    { name: "no match", text: "nothing-here", want: [] },
  ])("$name", ({ text, want }) => {
    expect(names(text)).toEqual(want);
  });
});

describe("sortMetrics", () => {
  const records = [
    record({ functionName: "beta", callerName: "x", callCount: 5, totalCycles: 30, maxCycles: 7 }),
    record({ functionName: "Alpha", callerName: "y", callCount: 5, totalCycles: 10, maxCycles: 9 }),
    record({ functionName: "gamma", callerName: "x", callCount: 1, totalCycles: 20, maxCycles: 7 }),
    record({ functionName: "beta", callerName: "z", callCount: 9, totalCycles: 40, maxCycles: 1 }),
  ];
  const index = buildMetricsIndex(records);
  const all = [0, 1, 2, 3];

  it.each([
    { key: "totalCycles", descending: true, want: [3, 0, 2, 1] },
    { key: "totalCycles", descending: false, want: [1, 2, 0, 3] },
    { key: "callCount", descending: true, want: [3, 0, 1, 2] },
    { key: "callCount", descending: false, want: [2, 0, 1, 3] },
    { key: "maxCycles", descending: true, want: [1, 0, 2, 3] },
    { key: "maxCycles", descending: false, want: [3, 0, 2, 1] },
    { key: "functionName", descending: true, want: [2, 0, 3, 1] },
    { key: "functionName", descending: false, want: [1, 0, 3, 2] },
    { key: "callerName", descending: true, want: [3, 1, 0, 2] },
    { key: "callerName", descending: false, want: [0, 2, 1, 3] },
  ] as { key: MetricSortKey; descending: boolean; want: number[] }[])(
    "$key descending=$descending (ties keep snapshot order)",
    ({ key, descending, want }) => {
      expect(sortMetrics(index, all, key, descending)).toEqual(want);
    },
  );

  it("matches a plain stable sort for any values, direction and subset", () => {
    const collator = new Intl.Collator();
    fc.assert(
      fc.property(
        fc.array(
          fc.record({
            name: fc.constantFrom("a", "B", "b", "ä", "_x", ""),
            v: fc.oneof(fc.integer({ min: 0, max: 4 }), fc.double({ min: 0, max: 3, noNaN: true })),
          }),
          { maxLength: 40 },
        ),
        fc.boolean(),
        fc.boolean(),
        fc.func(fc.boolean()),
        (items, descending, byName, pick) => {
          const recs = items.map((x, i) => record({ functionName: x.name, avgCycles: x.v, fnAddress: i }));
          const idx = buildMetricsIndex(recs);
          const rows = recs.map((_, i) => i).filter((i) => pick(i));
          const key: MetricSortKey = byName ? "functionName" : "avgCycles";
          const at = (i: number) => recs[i] as (typeof recs)[number];
          const cmp = (a: number, b: number): number => {
            const d = byName
              ? collator.compare(at(a).functionName, at(b).functionName)
              : at(a).avgCycles - at(b).avgCycles;
            return descending ? -d : d;
          };
          const want = [...rows].sort((a, b) => cmp(a, b) || a - b);
          expect(sortMetrics(idx, rows, key, descending)).toEqual(want);
          // The cached order answers the other direction too.
          expect(sortMetrics(idx, rows, key, !descending)).toEqual([...rows].sort((a, b) => -cmp(a, b) || a - b));
        },
      ),
    );
  });

  // Numbers order by value whatever their bits: signs, -0 against 0, fractions, magnitudes that
  // differ only in the high or only in the low word.
  it.each([
    { name: "signs and zeros", values: [3, -1.5, 0, -0, -2, 0, 1.5, -0] },
    { name: "magnitudes", values: [2 ** 40, 1, 2 ** 40 + 1, 1e-300, 2 ** 52 + 2, 65_536, 65_535, Infinity] },
    { name: "negative magnitudes", values: [-(2 ** 40), -1, -(2 ** 40) - 1, -1e-300, -Infinity, -65_536] },
  ])("orders $name by value, ties in snapshot order", ({ values }) => {
    const recs = values.map((v, i) => record({ fnAddress: i, avgCycles: v }));
    const idx = buildMetricsIndex(recs);
    const rows = recs.map((_, i) => i);
    const at = (i: number) => values[i] as number;
    expect(sortMetrics(idx, rows, "avgCycles", false)).toEqual([...rows].sort((a, b) => at(a) - at(b) || a - b));
    expect(sortMetrics(idx, rows, "avgCycles", true)).toEqual([...rows].sort((a, b) => at(b) - at(a) || a - b));
  });

  // Orders switch from 16-bit to 32-bit indices past 65,536 records; ties span both ends.
  const kinds = [
    { key: "totalCycles", value: (i: number): number | string => (i * 7919) % 5 },
    { key: "functionName", value: (i: number): number | string => `f${(i * 7919) % 5}` },
  ] as const;
  it.each([65_536, 65_537].flatMap((n) => kinds.map((kind) => ({ n, ...kind }))))(
    "sorts $n records by $key stably in both directions",
    ({ n, key, value }) => {
      const recs = Array.from({ length: n }, (_, i) =>
        key === "totalCycles"
          ? record({ fnAddress: i, totalCycles: value(i) as number })
          : record({ fnAddress: i, functionName: value(i) as string }),
      );
      const idx = buildMetricsIndex(recs);
      const rows = recs.map((_, i) => i);
      const cmp = (a: number, b: number): number => {
        const x = value(a);
        const y = value(b);
        return x < y ? -1 : x > y ? 1 : 0;
      };
      expect(sortMetrics(idx, rows, key, false)).toEqual([...rows].sort((a, b) => cmp(a, b) || a - b));
      expect(sortMetrics(idx, rows, key, true)).toEqual([...rows].sort((a, b) => cmp(b, a) || a - b));
    },
  );

  it("sorts only the filtered rows and returns a fresh list", () => {
    const rows = [0, 2];
    const sorted = sortMetrics(index, rows, "totalCycles", false);
    expect(sorted).toEqual([2, 0]);
    expect(rows).toEqual([0, 2]);
    expect(visibleMetrics(index, "beta", "callCount", true)).toEqual([3, 0]);
  });
});

describe("a snapshot named anew", () => {
  // Five records whose addresses ascend while the totals do not; a map names them against the order
  // of their addresses.
  const shown = compactDump(
    snapshot([500, 100, 300, 100, 200].map((totalCycles, i) => record({ fnAddress: 0x1000 + 0x100 * i, totalCycles }))),
  );
  const names: SymbolMap = new Map(
    [0xe, 0xd, 0xc, 0xb, 0xa].map((c, i) => [0x1000 + 0x100 * i, { name: c.toString(16) }]),
  );
  const sorted = (records: readonly MetricRecord[], key: MetricSortKey, descending: boolean): string[] =>
    visibleMetrics(metricsIndexFor(records), "", key, descending).map((i) => (records[i] as MetricRecord).functionName);

  it.each([
    { key: "totalCycles" as const, descending: true, want: ["e", "c", "a", "d", "b"] },
    { key: "callCount" as const, descending: false, want: ["e", "d", "c", "b", "a"] },
    { key: "functionName" as const, descending: false, want: ["a", "b", "c", "d", "e"] },
  ])("sorts by $key as a fresh index would, keeping the numbers' orders", ({ key, descending, want }) => {
    const before = metricsIndexFor(shown.records);
    sortMetrics(before, [0, 1, 2, 3, 4], "totalCycles", true);
    sortMetrics(before, [0, 1, 2, 3, 4], "callCount", true);
    sortMetrics(before, [0, 1, 2, 3, 4], "functionName", true);
    const named = applySymbols(shown, names).records;
    const after = metricsIndexFor(named);
    expect(after).not.toBe(before);
    expect(after.orders.totalCycles).toBe(before.orders.totalCycles);
    expect(after.orders.callCount).toBe(before.orders.callCount);
    expect(after.orders.functionName).toBeUndefined();
    expect(sorted(named, key, descending)).toEqual(want);
    expect(visibleMetrics(after, "", key, descending)).toEqual(
      visibleMetrics(buildMetricsIndex([...named]), "", key, descending),
    );
  });

  it("records of other numbers make their own orders", () => {
    const index = metricsIndexFor(shown.records);
    sortMetrics(index, [0, 1, 2, 3, 4], "totalCycles", true);
    const other = compactDump(snapshot([1, 2, 3, 4, 5].map((totalCycles) => record({ totalCycles }))));
    expect(metricsIndexFor(other.records).orders.totalCycles).toBeUndefined();
  });
});

describe("nextSort", () => {
  it("flips the active key and starts another descending", () => {
    let s = { key: "totalCycles" as MetricSortKey, descending: true };
    s = nextSort(s, "callCount");
    expect(s).toEqual({ key: "callCount", descending: true });
    s = nextSort(s, "callCount");
    expect(s).toEqual({ key: "callCount", descending: false });
    expect(nextSort(s, "totalCycles")).toEqual({ key: "totalCycles", descending: true });
  });
});

describe("row figures", () => {
  it("grand total is 1 when every record has 0 cycles", () => {
    expect(grandTotal([record({ totalCycles: 0 }), record({ totalCycles: 0 })])).toBe(1);
    expect(grandTotal([record({ totalCycles: 3 }), record({ totalCycles: 4 })])).toBe(7);
  });

  it.each([
    { buckets: [1, 10000, 0, 0, 0, 0, 0, 0], want: [18, 100, 6, 6, 6, 6, 6, 6] },
    { buckets: [0, 0, 0, 0, 0, 0, 0, 0], want: [6, 6, 6, 6, 6, 6, 6, 6] },
    { buckets: [1, 2, 0, 0, 0, 0, 0, 200], want: [18, 18, 6, 6, 6, 6, 6, 100] },
    { buckets: [45, 200, 0, 0, 0, 0, 0, 0], want: [23, 100, 6, 6, 6, 6, 6, 6] },
    { buckets: [1, 8, 0, 0, 0, 0, 0, 0], want: [18, 100, 6, 6, 6, 6, 6, 6] },
  ])("sparkline $buckets", ({ buckets, want }) => {
    expect(sparklineHeights(buckets).map((b) => b.height)).toEqual(want);
  });

  it("rounds a half up in the sparkline", () => {
    // 25 / 40 × 100 = 62.5
    expect(sparklineHeights([25, 40, 0, 0, 0, 0, 0, 0])[0]?.height).toBe(63);
  });

  it.each([
    {
      name: "budget exceeded",
      fields: { budgetCycles: 1400, maxCycles: 1540 },
      want: { kind: "breach", text: `BREACH (1x > ${g(1400)} c)` },
    },
    {
      name: "budget exceeded, 2 firmware breaches",
      fields: { budgetCycles: 1400, maxCycles: 1540, slaBreaches: 2 },
      want: { kind: "breach", text: `BREACH (2x > ${g(1400)} c)` },
    },
    {
      name: "budget exceeded, 0 firmware breaches",
      fields: { budgetCycles: 1400, maxCycles: 1540, slaBreaches: 0 },
      want: { kind: "breach", text: `BREACH (1x > ${g(1400)} c)` },
    },
    {
      name: "firmware breaches without a budget",
      fields: { maxCycles: 2000, slaBreaches: 3 },
      want: { kind: "breach", text: `BREACH (3x > ${g(2000)} c)` },
    },
    {
      name: "within budget",
      fields: { budgetCycles: 1400, maxCycles: 1400 },
      want: { kind: "ok", text: `OK ≤${g(1400)} c` },
    },
    { name: "no budget", fields: { maxCycles: 1400 }, want: { kind: "none", text: "NO BUDGET" } },
    {
      name: "a zero budget is none",
      fields: { budgetCycles: 0, maxCycles: 1400 },
      want: { kind: "none", text: "NO BUDGET" },
    },
  ])("SLA badge: $name", ({ fields, want }) => {
    expect(slaBadge(record(fields), "cycles", 0)).toEqual(want);
  });

  it("formats addresses zero-padded in upper case", () => {
    expect(formatAddress(0x8000100)).toBe("0x08000100");
    expect(formatAddress(0xdeadbeef)).toBe("0xDEADBEEF");
  });
});
