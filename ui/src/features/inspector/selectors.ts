// What the function inspector derives for one caller edge from the snapshot's records: the function's
// budget over all its records by name (every call site, as the budgets table has it), what the drawer
// says about it, its call sites by address with their shares, and the histogram's columns. The
// derivations over the record list are memoised by reference.

import { memoByRef, memoByRef2, memoByRef3 } from "../../model/base/memo.ts";
import { EMPTY_BUDGETS, evaluateBudgets } from "../../model/analysis/budgets.ts";
import type { BudgetRow } from "../../model/analysis/budgets.ts";
import { histogramColumns } from "../../model/analysis/jitter.ts";
import type { StaticComparisonRow } from "../../model/analysis/static_comparison.ts";
import type { MetricRecord, SourceFrame } from "../../model/formats/records.ts";

/** The budget row of a function's records by name, and whether any of them was called. */
const functionBudget = memoByRef2(
  (records: readonly MetricRecord[], functionName: string): { row: BudgetRow | null; hasCalls: boolean } => {
    const sameName = records.filter((r) => r.functionName === functionName);
    return {
      row: evaluateBudgets(sameName, EMPTY_BUDGETS)[0] ?? null,
      hasCalls: sameName.some((r) => r.callCount > 0),
    };
  },
);

/** The drawer's badge: a breach, no measured call, within the budget, or no budget. */
export type BudgetBadge = "breach" | "no-measurement" | "within" | "no-budget";

/** The line under the budget editor: by how much the maximum breaks the budget, the headroom, or why neither. */
export type BudgetFeedback =
  | { kind: "breach"; over: number; overPercent: number }
  | { kind: "headroom"; margin: number }
  | { kind: "no-budget" }
  | { kind: "no-calls" };

export interface InspectorBudget {
  budget: number | null;
  /** The largest maximum over the function's call sites (the edge's own without a budget row). */
  observedMax: number;
  firmwareBreaches: number;
  hasCalls: boolean;
  badge: BudgetBadge;
  feedback: BudgetFeedback;
  /** What the budget editor starts from: the budget, else the observed maximum plus 10 %. */
  proposed: number;
}

export function inspectorBudget(records: readonly MetricRecord[], record: MetricRecord): InspectorBudget {
  const { row, hasCalls } = functionBudget(records, record.functionName);
  const budget = row?.budget ?? null;
  const observedMax = row?.observedMax ?? record.maxCycles;
  let badge: BudgetBadge;
  if (row?.status === "BREACH") badge = "breach";
  else if (!hasCalls) badge = "no-measurement";
  else if (budget !== null) badge = "within";
  else badge = "no-budget";
  let feedback: BudgetFeedback;
  if (hasCalls && budget !== null && observedMax > budget) {
    const over = observedMax - budget;
    feedback = { kind: "breach", over, overPercent: (over / budget) * 100 };
  } else if (hasCalls && budget !== null) {
    feedback = { kind: "headroom", margin: budget - observedMax };
  } else {
    feedback = { kind: hasCalls ? "no-budget" : "no-calls" };
  }
  return {
    budget,
    observedMax,
    firmwareBreaches: row?.firmwareBreaches ?? 0,
    hasCalls,
    badge,
    feedback,
    proposed: budget ?? Math.max(1, Math.ceil(observedMax * 1.1)),
  };
}

/** One call site of the function: its record, its share of the sites' cycles and its inlined caller frames. */
export interface CallSite {
  record: MetricRecord;
  /** Percent of the total cycles of all the function's call sites; 0 when they have none. */
  sharePercent: number;
  /** "frame ← frame ← …" when the caller site stands in inlined code; null otherwise. */
  inlined: string | null;
}

function frameText(f: SourceFrame): string {
  let out = f.function ?? "<inline>";
  if (f.file) out += ` (${f.file}${f.line != null ? `:${f.line}` : ""})`;
  return out;
}

/** Every caller edge of the function at `fnAddress`, in record order. */
export const callSitesOf = memoByRef2((records: readonly MetricRecord[], fnAddress: number): CallSite[] => {
  const sites = records.filter((r) => r.fnAddress === fnAddress);
  const total = sites.reduce((sum, r) => sum + r.totalCycles, 0);
  return sites.map((record) => {
    const frames = record.callerInlineFrames ?? [];
    return {
      record,
      sharePercent: total > 0 ? (record.totalCycles / total) * 100 : 0,
      inlined: frames.length > 1 ? frames.map(frameText).join(" ← ") : null,
    };
  });
});

/** The demangled name where it says more than the function's name; null otherwise. */
export function shownDemangledName(record: MetricRecord): string | null {
  return record.demangledName && record.demangledName !== record.functionName ? record.demangledName : null;
}

/** The edge's histogram columns in the display unit. */
export const inspectorColumns = memoByRef3(histogramColumns);

/** The static comparison table's rows: the function's row alone, while estimates are loaded. */
export const staticRowsOf = memoByRef((row: StaticComparisonRow | null): StaticComparisonRow[] | null =>
  row === null ? null : [row],
);
