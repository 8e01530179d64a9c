// Budget entry in cycles, microseconds or milliseconds, converted with exact integer arithmetic.
//
// A typed decimal such as "0.29" (µs) at 100 MHz is 29/100 × 100 cycles exactly; taking it through a
// binary double first (0.29 × 100 = 28.999…) would floor to 28. Here the text is read as an exact
// decimal fraction (BigInt numerator over a power of ten) and only the final result is floored.
// The reverse, `formatBudgetEntry`, writes a text that reads back to the same cycles, so switching
// the entry unit back and forth never changes the budget.

import { fail, ok } from "../base/result.ts";
import type { Result } from "../base/result.ts";

export type BudgetEntryUnit = "cycles" | "us" | "ms";

export const kEnterPositiveBudget = "Enter a positive timing budget.";
export const kClockRequiredForUs = "A known target clock is required for microsecond entry.";
export const kClockRequiredForMs = "A known target clock is required for millisecond entry.";
export const kBudgetNotWholeCycles = "Budget must resolve to a positive safe integer number of cycles.";

/** Units of time per second, as BigInt: the denominator that turns a time into cycles at a clock. */
const kPerSecond: Record<Exclude<BudgetEntryUnit, "cycles">, bigint> = { us: 1_000_000n, ms: 1_000n };

const kMaxSafe = BigInt(Number.MAX_SAFE_INTEGER);

/** Digits and optional exponent, as a number field writes them; no sign (only positives pass). */
const kDecimal = /^\+?(\d*)(?:\.(\d*))?(?:e([+-]?\d+))?$/i;

/** A clock usable for time entry: a safe integer number of Hz above 0. */
export function isEntryClock(clock: number): boolean {
  return Number.isSafeInteger(clock) && clock > 0;
}

/** An exact positive decimal as numerator / denominator, or null when the text is no decimal. */
function readDecimal(text: string): { num: bigint; den: bigint } | null {
  const m = kDecimal.exec(text);
  if (m === null) return null;
  const whole = m[1] ?? "";
  const fraction = m[2] ?? "";
  if (whole === "" && fraction === "") return null;
  const exponent = Number(m[3] ?? "0");
  // Number() already found the value finite and above 0, so the exponent is within a few hundred.
  if (!Number.isSafeInteger(exponent) || Math.abs(exponent) > 10_000) return null;
  let num = BigInt(whole + fraction);
  let den = 10n ** BigInt(fraction.length);
  if (exponent >= 0) num *= 10n ** BigInt(exponent);
  else den *= 10n ** BigInt(-exponent);
  return { num, den };
}

/**
 * Whole cycles for a typed budget. Cycles must be a whole number; a time is converted at `clock` Hz
 * and floored. Fails with the text shown under the editor.
 */
export function parseBudgetEntry(text: string, unit: BudgetEntryUnit, clock: number): Result<number> {
  const trimmed = text.trim();
  const value = Number(trimmed);
  if (trimmed === "" || !Number.isFinite(value) || !(value > 0)) return fail(kEnterPositiveBudget);
  const decimal = readDecimal(trimmed);
  if (decimal === null) return fail(kEnterPositiveBudget);
  let cycles: bigint;
  if (unit === "cycles") {
    if (decimal.num % decimal.den !== 0n) return fail(kBudgetNotWholeCycles);
    cycles = decimal.num / decimal.den;
  } else {
    if (!isEntryClock(clock)) return fail(unit === "us" ? kClockRequiredForUs : kClockRequiredForMs);
    cycles = (decimal.num * BigInt(clock)) / (decimal.den * kPerSecond[unit]);
  }
  if (cycles <= 0n || cycles > kMaxSafe) return fail(kBudgetNotWholeCycles);
  return ok(Number(cycles));
}

/** Longest fraction written when the exact time terminates. */
const kExactFractionDigits = 9;

function decimalText(scaled: bigint, fractionDigits: number): string {
  if (fractionDigits === 0) return scaled.toString();
  const digits = scaled.toString().padStart(fractionDigits + 1, "0");
  const whole = digits.slice(0, digits.length - fractionDigits);
  const fraction = digits.slice(digits.length - fractionDigits).replace(/0+$/, "");
  return fraction === "" ? whole : `${whole}.${fraction}`;
}

/**
 * The field text for `cycles` in `unit`. A time is written exactly when its decimal ends within nine
 * fractional digits; otherwise as the shortest decimal at or above the exact time that lies within a
 * hundredth of a cycle of it. Either way `parseBudgetEntry` reads it back as `cycles`.
 */
export function formatBudgetEntry(cycles: number, unit: BudgetEntryUnit, clock: number): string {
  if (unit === "cycles") return String(cycles);
  if (!isEntryClock(clock) || !Number.isSafeInteger(cycles)) return "";
  const perSecond = kPerSecond[unit];
  const num = BigInt(cycles) * perSecond; // time = num / den
  const den = BigInt(clock);
  const exactScale = 10n ** BigInt(kExactFractionDigits);
  if ((num * exactScale) % den === 0n) return decimalText((num * exactScale) / den, kExactFractionDigits);
  for (let k = 0, scale = 1n; ; k++, scale *= 10n) {
    const scaled = num * scale;
    const up = (scaled + den - 1n) / den; // ceil(time × 10^k)
    // (up / 10^k − time) in cycles = (up × den − scaled) / (10^k × perSecond) ≤ 1/100
    if (100n * (up * den - scaled) <= scale * perSecond) return decimalText(up, k);
  }
}
