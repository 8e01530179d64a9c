// Caller edges as a CSV table for spreadsheets and scripts: one header line, one line per record in
// record order, LF line ends and a final LF. The three text columns pass through `csvCell`, which
// keeps a spreadsheet from reading a name as a formula.

import { hasEstimate } from "../analysis/kpi.ts";
import type { MetricRecord } from "../formats/records.ts";
import { hex8Lower, u64Text } from "./common.ts";

export const kMetricsCsvColumns: readonly string[] = [
  "function",
  "function_address",
  "caller",
  "caller_site",
  "calls",
  "total_cycles",
  "min_cycles",
  "max_cycles",
  "avg_cycles",
  "p50_cycles",
  "p99_cycles",
  "jitter_cycles",
  "stddev_cycles",
  "max_us",
  "budget_cycles",
  "sla_breaches",
  "source",
];

const kFormulaLead = new Set(["=", "+", "-", "@", "\t", "\r"]);
const kNeedsQuotes = /[",\r\n]/;

/**
 * One CSV cell. A text starting with a formula character gets a leading single quote; a cell holding
 * a double quote, comma, CR or LF is quoted with inner quotes doubled. Numbers are never prefixed.
 */
export function csvCell(value: string | number | null | undefined): string {
  let text = value === null || value === undefined ? "" : String(value);
  if (typeof value === "string" && kFormulaLead.has(text.charAt(0))) text = "'" + text;
  if (kNeedsQuotes.test(text)) text = '"' + text.replace(/"/g, '""') + '"';
  return text;
}

function optionalNumber(value: number | undefined): string {
  return value === undefined || value === null ? "" : String(value);
}

/** The CSV text of `records`; `frequency` in Hz, 0 when unknown (then "max_us" stays empty). */
export function exportMetricsCsv(records: readonly MetricRecord[], frequency: number): string {
  const usable = Number.isFinite(frequency) && frequency > 0;
  const lines: string[] = [kMetricsCsvColumns.join(",")];
  for (const r of records) {
    const percentiles = hasEstimate(r, "p99Cycles");
    lines.push(
      [
        csvCell(r.functionName),
        hex8Lower(r.fnAddress),
        csvCell(r.callerName),
        hex8Lower(r.callerSite),
        String(r.callCount),
        u64Text(r.totalCycles),
        String(r.minCycles),
        String(r.maxCycles),
        r.avgCycles.toFixed(1),
        percentiles ? String(r.p50Cycles) : "",
        percentiles ? String(r.p99Cycles) : "",
        String(r.jitterCycles),
        hasEstimate(r, "stddevCycles") ? r.stddevCycles.toFixed(2) : "",
        usable ? ((r.maxCycles * 1_000_000) / frequency).toFixed(3) : "",
        optionalNumber(r.budgetCycles),
        optionalNumber(r.slaBreaches),
        csvCell(r.sourceLocation ?? ""),
      ].join(","),
    );
  }
  return lines.join("\n") + "\n";
}
