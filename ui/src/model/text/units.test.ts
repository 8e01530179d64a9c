import { describe, expect, it } from "vitest";

import { formatBucketLabel, formatCycles, widestCycleTexts } from "./units.ts";

// Digit grouping follows the default locale; the expectations build their grouped parts the same way.
const g = (n: number): string => n.toLocaleString(undefined, { maximumFractionDigits: 1 });

describe("formatCycles", () => {
  it.each([
    { name: "cycles round halves up", args: [1234.5, "cycles", 0] as const, want: `${g(1235)} c` },
    { name: "time unit without frequency", args: [1234.5, "us", 0] as const, want: `${g(1235)} c (time unavailable)` },
    { name: "NaN frequency is unknown", args: [10, "ms", NaN] as const, want: "10 c (time unavailable)" },
    { name: "negative frequency is unknown", args: [10, "us", -5] as const, want: "10 c (time unavailable)" },
    { name: "1000 µs is grouped", args: [64000, "us", 64_000_000] as const, want: `${g(1000)} µs` },
    { name: "below 1000 µs has two decimals", args: [63999, "us", 64_000_000] as const, want: "999.98 µs" },
    { name: "100 ms is grouped", args: [6_400_000, "ms", 64_000_000] as const, want: "100 ms" },
    { name: "below 100 ms has three decimals", args: [6_390_000, "ms", 64_000_000] as const, want: "99.844 ms" },
    { name: "a small negative rounds to 0", args: [-0.3, "cycles", 0] as const, want: "0 c" },
    { name: "minus one half rounds up to 0", args: [-0.5, "cycles", 0] as const, want: "0 c" },
    { name: "negative zero", args: [-0, "cycles", 0] as const, want: "0 c" },
    { name: "zero without a clock", args: [-0.2, "ms", 0] as const, want: "0 c (time unavailable)" },
    { name: "below minus one half", args: [-0.51, "cycles", 0] as const, want: "-1 c" },
    {
      name: "negative differences stay fixed-decimal",
      args: [-6_400_000_000, "ms", 64_000_000] as const,
      want: "-100000.000 ms",
    },
  ])("$name", ({ args: [value, unit, frequency], want }) => {
    expect(formatCycles(value, unit, frequency)).toBe(want);
  });
});

describe("formatBucketLabel", () => {
  it.each([
    { name: "no such bucket", args: [8, "us", 64e6] as const, want: "B8" },
    { name: "cycles label", args: [3, "cycles", 0] as const, want: "256..1Kc" },
    { name: "no frequency", args: [3, "ms", 0] as const, want: "256..1Kc (time unavailable)" },
    { name: "first bucket in ms", args: [0, "ms", 64e6] as const, want: "0.000..0.000 ms" },
    { name: "first bucket in µs", args: [0, "us", 64e6] as const, want: "0.00..0.23 µs" },
    { name: "upper edge grouped", args: [6, "us", 64e6] as const, want: `256.00..${g(1024)} µs` },
    { name: "last bucket", args: [7, "us", 64e6] as const, want: `≥${g(1024)} µs` },
  ])("$name", ({ args: [index, unit, frequency], want }) => {
    expect(formatBucketLabel(index, unit, frequency)).toBe(want);
  });
});

describe("widestCycleTexts", () => {
  const longest = (texts: string[]): number => Math.max(0, ...texts.map((t) => t.length));
  // The longest text of a column is among the few it names, whatever the values between the ends.
  it.each([
    { name: "cycles, the larger magnitude negative", values: [-123_456, 5, 99], unit: "cycles", hz: 0 },
    { name: "cycles without a clock, marked", values: [0, 1_000, 480], unit: "us", hz: 0 },
    { name: "grouped µs, an end without a decimal", values: [64_064, 0, 64_032], unit: "us", hz: 64e6 },
    { name: "grouped ms, an end without a decimal", values: [6_464_000, 6_432_000], unit: "ms", hz: 64e6 },
    { name: "fixed decimals below the grouping", values: [-64, 12, 63_999], unit: "us", hz: 64e6 },
  ] as const)("$name", ({ values, unit, hz }) => {
    const text = (v: number) => formatCycles(v, unit, hz);
    const all = values.map(text);
    expect(longest(widestCycleTexts([...values, null], text, unit, hz))).toBe(longest(all));
  });

  it("names no text for a column without values", () => {
    expect(widestCycleTexts([null], String, "cycles", 0)).toEqual([]);
  });
});
