// Small forms shared by the export writers: address forms, en-US grouping, the time of a cycle
// count and the top edges of a snapshot.

import { sortByKeyDescending } from "../base/sort.ts";
import { hex8 } from "../formats/prof_bin/reader.ts";
import type { MetricRecord } from "../formats/records.ts";

/** "0x" and 8 lower-case hexadecimal digits of the value taken as unsigned 32-bit. */
export function hex8Lower(value: number): string {
  return hex8(value).toLowerCase();
}

const enUs = new Intl.NumberFormat("en-US", { maximumFractionDigits: 20 });

/** Thousands separated by commas (1,234,567); integers take a fast path. */
export function groupEnUs(value: number): string {
  if (!Number.isSafeInteger(value)) return enUs.format(value);
  const negative = value < 0;
  const digits = String(Math.abs(value));
  let out = "";
  for (let end = digits.length; end > 0; end -= 3) {
    const start = Math.max(0, end - 3);
    out = out === "" ? digits.slice(start, end) : digits.slice(start, end) + "," + out;
  }
  return negative ? "-" + out : out;
}

/** Cycles as microseconds with two decimals and " µs" at a usable frequency, else "—". */
export function timeOfCycles(cycles: number, frequency: number): string {
  if (!(Number.isFinite(frequency) && frequency > 0)) return "—";
  return ((cycles * 1_000_000) / frequency).toFixed(2) + " µs";
}

/** The records by `totalCycles`, largest first (ties keep record order), cut to `count`. */
export function topEdges(records: readonly MetricRecord[], count: number): MetricRecord[] {
  return sortByKeyDescending(records, (r) => r.totalCycles).filter((_, i) => i < count);
}
