// Changes of the page budgets and the at-risk threshold, as pure updates of the page state. Each
// answers the same state when nothing changes and ends by setting the status line.

import { selectViewSnapshot } from "../../core/selectors.ts";
import type { AppState } from "../../core/state.ts";
import { suggestBudgets, withBudget, withBudgetForAddress } from "../../model/analysis/budgets.ts";
import type { PageBudgets } from "../../model/analysis/budgets.ts";

const grouped = new Intl.NumberFormat(undefined, { maximumFractionDigits: 0 });

function withStatus(s: AppState, status: string): AppState {
  return s.feedback.status === status ? s : { ...s, feedback: { ...s.feedback, status } };
}

function withBudgets(s: AppState, budgets: PageBudgets): AppState {
  return budgets === s.settings.budgets ? s : { ...s, settings: { ...s.settings, budgets } };
}

/** Sets one function's budget in cycles, or removes it with null. */
export function setBudget(s: AppState, name: string, cycles: number | null): AppState {
  const next = withBudgets(s, withBudget(s.settings.budgets, name, cycles));
  if (next === s) return s;
  return withStatus(
    next,
    cycles === null
      ? `Removed the Celqor SLA budget of ${name}`
      : `Celqor SLA budget of ${name}: ${grouped.format(cycles)} cycles`,
  );
}

/** The inspector's edit: the budget goes to the name of the first record at that address. */
export function setBudgetForAddress(s: AppState, fnAddress: number, cycles: number): AppState {
  const records = s.session.currentDump?.records ?? [];
  const name = records.find((r) => r.fnAddress === fnAddress)?.functionName;
  if (name === undefined) return s;
  const budgets = withBudgetForAddress(s.settings.budgets, records, fnAddress, cycles);
  if (budgets === s.settings.budgets)
    return withStatus(s, `Celqor SLA budget of ${name} unchanged: ${grouped.format(cycles)} cycles`);
  return withStatus(withBudgets(s, budgets), `Celqor SLA budget of ${name}: ${grouped.format(cycles)} cycles`);
}

/** Budgets from the observed maxima plus `margin` percent; only while a snapshot is loaded. */
export function suggest(s: AppState, margin: number, replaceAll: boolean): AppState {
  const dump = selectViewSnapshot(s);
  if (dump === null) return s;
  const budgets = suggestBudgets(dump.records, s.settings.budgets, margin, replaceAll);
  let changed = 0;
  for (const [name, cycles] of budgets) if (s.settings.budgets.get(name) !== cycles) changed++;
  const status =
    changed === 0
      ? "No budgets suggested: every measured function already has one"
      : `Suggested Celqor SLA budgets for ${changed} function${changed === 1 ? "" : "s"} (observed max + ${margin}%)`;
  return withStatus(changed === 0 ? s : withBudgets(s, budgets), status);
}

export function clearBudgets(s: AppState): AppState {
  return withStatus(s.settings.budgets.size === 0 ? s : withBudgets(s, new Map()), "Cleared Celqor SLA budgets");
}

export function setWarnPercent(s: AppState, warnPercent: number): AppState {
  if (s.settings.warnPercent === warnPercent) return s;
  return withStatus(
    { ...s, settings: { ...s.settings, warnPercent } },
    `At-risk threshold: ${warnPercent}% of budget used`,
  );
}
