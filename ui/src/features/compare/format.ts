// Cell texts of the comparison table: cycle values in the display unit at the clock that applies to
// them, signed deltas and percentages, and the tone of a change (a rise is bad, a fall good).

import type { DiffRow } from "../../model/analysis/diff_rows.ts";
import { hex8 } from "../../model/formats/prof_bin/reader.ts";
import { formatCycles, valueRange, widestCycleTexts } from "../../model/text/units.ts";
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

/** A numeric column of the comparison table. */
export interface NumericColumn {
  value(row: DiffRow): number;
  text(value: number): string;
  /** Deltas and percentages are coloured by their sign. */
  toned: boolean;
  /** The texts among which the longest of the column is, for its width. */
  widest(rows: readonly DiffRow[]): string[];
}

/**
 * The twelve numeric columns in table order (total, average, maximum; each base, current, delta,
 * percent): base values at the baseline's clock, current ones at the current clock, deltas at the
 * common clock.
 */
export function comparisonColumns(unit: DisplayUnit, baseHz: number, currHz: number): NumericColumn[] {
  const deltaHz = commonFrequency(baseHz, currHz);
  const cycles = (value: (r: DiffRow) => number, hz: number, toned: boolean): NumericColumn => {
    const text = toned ? (v: number) => signedCycles(v, unit, hz) : (v: number) => formatCycles(v, unit, hz);
    return { value, text, toned, widest: (rows) => widestCycleTexts(rows.map(value), text, unit, hz) };
  };
  const percent = (value: (r: DiffRow) => number): NumericColumn => ({
    value,
    text: signedPercent,
    toned: true,
    widest: (rows) => valueRange(rows.map(value))?.map(signedPercent) ?? [],
  });
  return [
    cycles((r) => r.baseTotalCycles, baseHz, false),
    cycles((r) => r.currTotalCycles, currHz, false),
    cycles((r) => r.deltaTotalCycles, deltaHz, true),
    percent((r) => r.pctTotalCycles),
    cycles((r) => r.baseAvgCycles, baseHz, false),
    cycles((r) => r.currAvgCycles, currHz, false),
    cycles((r) => r.deltaAvgCycles, deltaHz, true),
    percent((r) => r.pctAvgCycles),
    cycles((r) => r.baseMaxCycles, baseHz, false),
    cycles((r) => r.currMaxCycles, currHz, false),
    cycles((r) => r.deltaMaxCycles, deltaHz, true),
    percent((r) => r.pctMaxCycles),
  ];
}
