// Small forms shared by the export writers: address forms, en-US grouping, unsigned 64-bit totals,
// the time of a cycle count, the top edges of a snapshot and the session id in file names.

import { sortByKeyDescending } from "../base/sort.ts";
import { hex8 } from "../formats/prof_bin/reader.ts";
import type { MetricRecord } from "../formats/records.ts";

/** "0x" and 8 lower-case hexadecimal digits of the value taken as unsigned 32-bit. */
export function hex8Lower(value: number): string {
  return hex8(value).toLowerCase();
}

const enUs = new Intl.NumberFormat("en-US", { maximumFractionDigits: 20 });

/** Thousands separated by commas (1,234,567); integers take a fast path, BigInts keep every digit. */
export function groupEnUs(value: number | bigint): string {
  if (typeof value === "number" && !Number.isSafeInteger(value)) return enUs.format(value);
  const negative = value < 0;
  const digits = (negative ? -value : value).toString();
  let out = "";
  for (let end = digits.length; end > 0; end -= 3) {
    const start = Math.max(0, end - 3);
    out = out === "" ? digits.slice(start, end) : digits.slice(start, end) + "," + out;
  }
  return negative ? "-" + out : out;
}

const kTwo53 = 2 ** 53;
const kTwo64 = 2 ** 64;
const kMaxU64 = (1n << 64n) - 1n;

/**
 * A `totalCycles` (an unsigned 64-bit count the page holds as a double) as the exact integer it
 * holds, saturated at 2^64 - 1: a total near the u64 maximum reads back as the double 2^64, and no
 * export writes a count a u64 reader refuses. Anything not above 0 is 0.
 */
export function u64Of(value: number): bigint {
  if (!(value > 0)) return 0n;
  if (value >= kTwo64) return kMaxU64;
  return BigInt(Math.round(value));
}

function capU64(value: bigint): bigint {
  return value > kMaxU64 ? kMaxU64 : value;
}

/** The exact sum of the records' `totalCycles`, saturated at 2^64 - 1. */
export function sumTotalCycles(records: readonly MetricRecord[]): bigint {
  let sum = 0n;
  for (const r of records) sum += u64Of(r.totalCycles);
  return capU64(sum);
}

/** A total as text: below 2^53 as the number reads, above it the exact digits of `u64Of`. */
export function u64Text(value: number): string {
  return value < kTwo53 ? String(value) : u64Of(value).toString();
}

/**
 * A count for a JSON document, saturated at 2^64 - 1: a number within 2^53, else raw JSON of its
 * exact digits (JSON.stringify would write the nearest double's shortest form).
 */
export function u64Json(value: bigint): number | object {
  const capped = capU64(value);
  return capped <= BigInt(Number.MAX_SAFE_INTEGER) ? Number(capped) : JSON.rawJSON(capped.toString());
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

/** The session id as file names and status texts show it: lower-case hex, no leading zeros, no "0x". */
export function sessionIdHex(sessionId: number | null | undefined): string {
  return sessionId === null || sessionId === undefined ? "0" : (sessionId >>> 0).toString(16);
}

/** "profiler_{session id}": the base of the default names and the Speedscope profile name. */
export function exportBaseName(sessionId: number | null | undefined): string {
  return "profiler_" + sessionIdHex(sessionId);
}
