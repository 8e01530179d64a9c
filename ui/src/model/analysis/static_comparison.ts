// Static WCET estimates set beside the largest measured maximum of each function. An estimate is
// conditional, not a proven bound: a measurement above it is always reported, and the allowance only
// softens the severity.

import type { MetricRecord } from "../formats/records.ts";
import type { StaticEstimate } from "../formats/static_wcet/csv.ts";
import { formatCycles, valueRange, widestCycleTexts } from "../text/units.ts";
import type { DisplayUnit } from "../text/units.ts";

export type StaticComparisonStatus =
  | "NO MEASUREMENT"
  | "NO STATIC ESTIMATE"
  | "CLOCK REQUIRED"
  | "BUILD MISMATCH"
  | "CLOCK MISMATCH"
  | "EXCEEDS ESTIMATE"
  | "WITHIN ESTIMATE";

export type StaticSeverity = "NONE" | "MARGINAL" | "CRITICAL";

export interface StaticComparisonRow {
  /** The exact function name (no demangling or fuzzy matching). */
  functionName: string;
  measured: number | null;
  estimate: number | null;
  status: StaticComparisonStatus;
  /** estimate − measured (negative when exceeded); null when not comparable. */
  headroom: number | null;
  /** measured − estimate when above 0, else 0; null when not comparable. */
  overrun: number | null;
  severity: StaticSeverity | null;
  /** headroom / estimate × 100; null without headroom or for an estimate of 0. */
  percent: number | null;
}

export function isComparable(row: StaticComparisonRow): boolean {
  return row.status === "WITHIN ESTIMATE" || row.status === "EXCEEDS ESTIMATE";
}

function isPositiveSafeInteger(value: number): boolean {
  return Number.isSafeInteger(value) && value > 0;
}

/**
 * A clock or allowance typed by the user: a text that does not read as a finite non-negative number
 * counts as 0 (not set); an empty text too.
 */
export function numberFromText(text: string): number {
  const trimmed = text.trim();
  if (trimmed === "") return 0;
  const value = Number(trimmed);
  return Number.isFinite(value) && value >= 0 ? value : 0;
}

export interface StaticComparisonInput {
  records: readonly MetricRecord[];
  estimates: readonly StaticEstimate[];
  measuredClockHz: number;
  analysisClockHz: number;
  /** Cycles; anything but a positive safe integer counts as 0. */
  allowance: number;
  buildMismatch?: boolean;
}

/**
 * One row per function with a measurement (records with at least one call) or an estimate: measured
 * names in order of first appearance, then names that only have an estimate, in estimate order.
 */
export function compareStaticEstimates({
  records,
  estimates,
  measuredClockHz,
  analysisClockHz,
  allowance,
  buildMismatch = false,
}: StaticComparisonInput): StaticComparisonRow[] {
  const margin = isPositiveSafeInteger(allowance) ? allowance : 0;
  const measured = new Map<string, number>();
  for (const r of records) {
    if (r.callCount < 1) continue;
    const seen = measured.get(r.functionName);
    if (seen === undefined || r.maxCycles > seen) measured.set(r.functionName, r.maxCycles);
  }
  const estimated = new Map<string, number>();
  for (const e of estimates) estimated.set(e.functionName, e.cycles);
  const names = new Set(measured.keys());
  for (const e of estimates) names.add(e.functionName);

  const clocksKnown = isPositiveSafeInteger(analysisClockHz) && isPositiveSafeInteger(measuredClockHz);
  return [...names].map((functionName) => {
    const m = measured.get(functionName) ?? null;
    const e = estimated.get(functionName) ?? null;
    let status: StaticComparisonStatus;
    if (m === null) status = "NO MEASUREMENT";
    else if (e === null) status = "NO STATIC ESTIMATE";
    else if (!clocksKnown) status = "CLOCK REQUIRED";
    else if (buildMismatch) status = "BUILD MISMATCH";
    else if (analysisClockHz !== measuredClockHz) status = "CLOCK MISMATCH";
    else status = m > e ? "EXCEEDS ESTIMATE" : "WITHIN ESTIMATE";
    if (m === null || e === null || (status !== "EXCEEDS ESTIMATE" && status !== "WITHIN ESTIMATE")) {
      return {
        functionName,
        measured: m,
        estimate: e,
        status,
        headroom: null,
        overrun: null,
        severity: null,
        percent: null,
      };
    }
    const headroom = e - m;
    const overrun = m > e ? m - e : 0;
    const severity: StaticSeverity = overrun === 0 ? "NONE" : overrun <= margin ? "MARGINAL" : "CRITICAL";
    return {
      functionName,
      measured: m,
      estimate: e,
      status,
      headroom,
      overrun,
      severity,
      percent: e > 0 ? (headroom / e) * 100 : null,
    };
  });
}

export type BadgeTone = "badge-warn" | "badge-danger" | "badge-neutral";

/** The texts of one table row: measured values at the measured clock, the estimate at the analysis clock. */
export interface StaticTableCells {
  functionName: string;
  status: { text: StaticComparisonStatus; tone: BadgeTone };
  measured: string;
  estimate: string;
  headroom: string;
  percent: string;
  /** A badge for an overrun, else plain text ("None" or "N/A"). */
  severity: { text: string; tone: BadgeTone | null };
}

/** How the table writes a row's numbers: measured values at the measured clock, estimates at the analysis clock. */
interface StaticFormats {
  measured(cycles: number): string;
  estimate(cycles: number): string;
  percent(percent: number): string;
  severity(severity: "MARGINAL" | "CRITICAL", overrun: number): string;
}

function staticFormats(measuredClockHz: number, analysisClockHz: number, unit: DisplayUnit): StaticFormats {
  const measured = (v: number) => formatCycles(v, unit, measuredClockHz);
  return {
    measured,
    estimate: (v) => formatCycles(v, unit, analysisClockHz),
    percent: (v) => `${v.toFixed(2)}%`,
    severity: (severity, overrun) => `${severity} +${measured(overrun)}`,
  };
}

export function staticTableCells(
  row: StaticComparisonRow,
  measuredClockHz: number,
  analysisClockHz: number,
  unit: DisplayUnit,
): StaticTableCells {
  const format = staticFormats(measuredClockHz, analysisClockHz, unit);
  const atMeasured = (v: number | null) => (v === null ? "N/A" : format.measured(v));
  const tone: BadgeTone =
    row.severity === "MARGINAL"
      ? "badge-warn"
      : row.status === "EXCEEDS ESTIMATE" || row.status === "BUILD MISMATCH"
        ? "badge-danger"
        : "badge-neutral";
  let severity: StaticTableCells["severity"];
  switch (row.severity) {
    case "MARGINAL":
      severity = { text: format.severity("MARGINAL", row.overrun ?? 0), tone: "badge-warn" };
      break;
    case "CRITICAL":
      severity = { text: format.severity("CRITICAL", row.overrun ?? 0), tone: "badge-danger" };
      break;
    case "NONE":
      severity = { text: "None", tone: null };
      break;
    case null:
      severity = { text: "N/A", tone: null };
      break;
  }
  return {
    functionName: row.functionName,
    status: { text: row.status, tone },
    measured: atMeasured(row.measured),
    estimate: row.estimate === null ? "N/A" : format.estimate(row.estimate),
    headroom: atMeasured(row.headroom),
    percent: row.percent === null ? "N/A" : format.percent(row.percent),
    severity,
  };
}

/** Per numeric column of the table, the texts among which its longest is (for its width). */
export interface StaticColumnTexts {
  measured: string[];
  estimate: string[];
  headroom: string[];
  percent: string[];
  severity: string[];
}

export function staticColumnTexts(
  rows: readonly StaticComparisonRow[],
  measuredClockHz: number,
  analysisClockHz: number,
  unit: DisplayUnit,
): StaticColumnTexts {
  const format = staticFormats(measuredClockHz, analysisClockHz, unit);
  const measured = (pick: (r: StaticComparisonRow) => number | null) =>
    widestCycleTexts(rows.map(pick), format.measured, unit, measuredClockHz);
  return {
    measured: measured((r) => r.measured),
    estimate: widestCycleTexts(
      rows.map((r) => r.estimate),
      format.estimate,
      unit,
      analysisClockHz,
    ),
    headroom: measured((r) => r.headroom),
    percent: valueRange(rows.map((r) => r.percent))?.map(format.percent) ?? [],
    // Both severity words have eight letters.
    severity: widestCycleTexts(
      rows.map((r) => (r.severity === "MARGINAL" || r.severity === "CRITICAL" ? r.overrun : null)),
      (v) => format.severity("CRITICAL", v),
      unit,
      measuredClockHz,
    ),
  };
}
