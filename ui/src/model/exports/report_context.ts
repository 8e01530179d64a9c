// What the Markdown and HTML reports are written from. The row types are the fields the reports
// read; the budget evaluation and the static comparison produce rows that satisfy them.

import type { ParsedDump } from "../formats/records.ts";

export type BudgetStatus = "BREACH" | "AT RISK" | "OK" | "NO BUDGET";

/** One function against its timing budget. */
export interface ReportBudgetRow {
  functionName: string;
  budget: number | null;
  observedMax: number;
  firmwareBreaches: number;
  usedPercent: number | null;
  status: BudgetStatus;
  source: "celqor" | "firmware" | null;
  headroom: number | null;
}

export type StaticSeverity = "NONE" | "MARGINAL" | "CRITICAL";

/** One function's static estimate beside its measured maximum. */
export interface ReportStaticRow {
  functionName: string;
  measured: number | null;
  estimate: number | null;
  status: string;
  headroom: number | null;
  severity: StaticSeverity | null;
  percent: number | null;
}

export interface ReportContext {
  /** The current snapshot with page budgets merged into its records. */
  dump: ParsedDump;
  generatedAt: Date;
  /** "Simulator demo (not real telemetry)" for the demo, else the session source ("FILE", "HARDWARE"). */
  sourceLabel: string;
  budgetRows: readonly ReportBudgetRow[];
  /** Present only while a static estimate input is loaded. */
  wcetRows?: readonly ReportStaticRow[];
  wcetNote?: string;
  /** Top edges listed; defaults to 20 in Markdown and 50 in HTML. */
  topCount?: number;
}
