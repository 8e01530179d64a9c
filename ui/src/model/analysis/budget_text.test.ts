import fc from "fast-check";
import { describe, expect, it } from "vitest";

import {
  formatBudgetEntry,
  kBudgetNotWholeCycles,
  kClockRequiredForMs,
  kClockRequiredForUs,
  kEnterPositiveBudget,
  parseBudgetEntry,
} from "./budget_text.ts";
import type { BudgetEntryUnit } from "./budget_text.ts";

describe("parseBudgetEntry", () => {
  it.each([
    { name: "whole cycles", text: " 1680 ", unit: "cycles", clock: 0, want: 1680 },
    { name: "cycles with a zero fraction", text: "1680.0", unit: "cycles", clock: 0, want: 1680 },
    { name: "cycles in exponent form", text: "1e3", unit: "cycles", clock: 0, want: 1000 },
    { name: "10 µs at 168 MHz", text: "10", unit: "us", clock: 168_000_000, want: 1680 },
    { name: "0.29 µs at 100 MHz is exactly 29", text: "0.29", unit: "us", clock: 100_000_000, want: 29 },
    { name: "0.07 µs at 100 MHz is exactly 7", text: "0.07", unit: "us", clock: 100_000_000, want: 7 },
    { name: "µs floors a partial cycle", text: "0.295", unit: "us", clock: 100_000_000, want: 29 },
    { name: "1.1 ms at 10 MHz is exactly 11000", text: "1.1", unit: "ms", clock: 10_000_000, want: 11_000 },
    { name: "0.0029 ms at 100 MHz is exactly 290", text: "0.0029", unit: "ms", clock: 100_000_000, want: 290 },
    { name: "a leading point", text: ".5", unit: "us", clock: 100_000_000, want: 50 },
    { name: "largest safe budget", text: "9007199254740991", unit: "cycles", clock: 0, want: Number.MAX_SAFE_INTEGER },
  ] as { name: string; text: string; unit: BudgetEntryUnit; clock: number; want: number }[])(
    "$name",
    ({ text, unit, clock, want }) => {
      expect(parseBudgetEntry(text, unit, clock)).toEqual({ ok: true, value: want });
    },
  );

  it.each([
    { name: "empty", text: "  ", unit: "cycles", clock: 0, error: kEnterPositiveBudget },
    { name: "not a number", text: "ten", unit: "cycles", clock: 0, error: kEnterPositiveBudget },
    { name: "zero", text: "0", unit: "us", clock: 1e8, error: kEnterPositiveBudget },
    { name: "negative", text: "-4", unit: "cycles", clock: 0, error: kEnterPositiveBudget },
    { name: "infinite", text: "1e400", unit: "cycles", clock: 0, error: kEnterPositiveBudget },
    { name: "hex", text: "0x10", unit: "cycles", clock: 0, error: kEnterPositiveBudget },
    { name: "grouped digits", text: "1,680", unit: "cycles", clock: 0, error: kEnterPositiveBudget },
    { name: "µs without a clock", text: "10", unit: "us", clock: 0, error: kClockRequiredForUs },
    { name: "µs with a fractional clock", text: "10", unit: "us", clock: 1.5e6 + 0.5, error: kClockRequiredForUs },
    { name: "ms without a clock", text: "10", unit: "ms", clock: NaN, error: kClockRequiredForMs },
    { name: "fraction of a cycle", text: "12.5", unit: "cycles", clock: 0, error: kBudgetNotWholeCycles },
    { name: "below one cycle in µs", text: "0.001", unit: "us", clock: 168_000_000, error: kBudgetNotWholeCycles },
    { name: "beyond the safe range", text: "9007199254740992", unit: "cycles", clock: 0, error: kBudgetNotWholeCycles },
    { name: "tiny but positive", text: "1e-320", unit: "us", clock: 168_000_000, error: kBudgetNotWholeCycles },
  ] as { name: string; text: string; unit: BudgetEntryUnit; clock: number; error: string }[])(
    "$name fails",
    ({ text, unit, clock, error }) => {
      expect(parseBudgetEntry(text, unit, clock)).toEqual({ ok: false, error });
    },
  );
});

describe("formatBudgetEntry", () => {
  it.each([
    { cycles: 1680, unit: "cycles", clock: 0, want: "1680" },
    { cycles: 1680, unit: "us", clock: 168_000_000, want: "10" },
    { cycles: 29, unit: "us", clock: 100_000_000, want: "0.29" },
    { cycles: 1, unit: "us", clock: 64_000_000, want: "0.015625" },
    { cycles: 1681, unit: "us", clock: 168_000_000, want: "10.006" },
    { cycles: 1, unit: "us", clock: 168_000_000, want: "0.006" },
    { cycles: 11_000, unit: "ms", clock: 10_000_000, want: "1.1" },
  ] as { cycles: number; unit: BudgetEntryUnit; clock: number; want: string }[])(
    "$cycles cycles in $unit at $clock Hz → $want",
    ({ cycles, unit, clock, want }) => {
      expect(formatBudgetEntry(cycles, unit, clock)).toBe(want);
    },
  );

  it("cycles → text → cycles is the identity in every unit and at every clock", () => {
    fc.assert(
      fc.property(
        fc.oneof(
          fc.integer({ min: 1, max: 10_000_000 }),
          fc.maxSafeNat().filter((n) => n > 0),
        ),
        fc.constantFrom<BudgetEntryUnit>("cycles", "us", "ms"),
        fc.oneof(
          fc.integer({ min: 1, max: 4_294_967_295 }),
          fc.constantFrom(168_000_000, 64_000_000, 100_000_000, 72_000_000, 1, 3),
        ),
        (cycles, unit, clock) => {
          const text = formatBudgetEntry(cycles, unit, clock);
          expect(parseBudgetEntry(text, unit, clock)).toEqual({ ok: true, value: cycles });
        },
      ),
      { numRuns: 3000 },
    );
  });
});
