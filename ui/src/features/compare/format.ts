// Cell texts of the comparison table: cycle values in the display unit at the clock that applies to
// them, signed deltas and percentages, and the tone of a change (a rise is bad, a fall good).

import { hex8 } from "../../model/formats/prof_bin/reader.ts";
import { formatCycles } from "../../model/text/units.ts";
import type { DisplayUnit } from "../../model/text/units.ts";

/** A delta with "+" when zero or positive. */
export function signedCycles(value: number, unit: DisplayUnit, frequency: number): string {
  return (value >= 0 ? "+" : "") + formatCycles(value, unit, frequency);
}

/** Two decimals and "%", with "+" when zero or positive (+12.50%, -3.10%). */
export function signedPercent(value: number): string {
  return (value >= 0 ? "+" : "") + value.toFixed(2) + "%";
}

export function changeTone(value: number): string {
  return value > 0 ? "text-danger" : value < 0 ? "text-success" : "";
}

/** The clock deltas are shown at: the common one, or none (0) when the captures differ. */
export function commonFrequency(baseline: number, current: number): number {
  return baseline === current ? current : 0;
}

/** "0x" and eight upper-case hex digits. */
export function sessionHex(sessionId: number): string {
  return hex8(sessionId);
}
