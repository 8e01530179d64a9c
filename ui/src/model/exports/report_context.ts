// What the Markdown and HTML reports are written from. Budget rows are the budget evaluation's own;
// the static row type is the fields the reports read, which the static comparison's rows satisfy.

import type { BudgetRow } from "../analysis/budgets.ts";
import type { StaticSeverity } from "../analysis/static_comparison.ts";
import type { ParsedDump } from "../formats/records.ts";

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
  budgetRows: readonly BudgetRow[];
  /** Present only while a static estimate input is loaded. */
  wcetRows?: readonly ReportStaticRow[];
  wcetNote?: string;
  /** Top edges listed; defaults to 20 in Markdown and 50 in HTML. */
  topCount?: number;
}
