// The "budgets" view: the SLA budgets panel over the budget rows of the current snapshot.

import { useCallback } from "react";

import { selectBudgetRows } from "../../core/selectors.ts";
import { useAppState, useServices, useStore } from "../../app/hooks.ts";
import { BudgetsPanelView } from "./BudgetsPanelView.tsx";
import { clearBudgets, setBudget, setWarnPercent, suggest } from "./budget_ops.ts";

export function BudgetsPanel() {
  const store = useStore();
  const services = useServices();
  const rows = useAppState(selectBudgetRows);
  const warnPercent = useAppState((s) => s.settings.warnPercent);
  const hasPageBudgets = useAppState((s) => s.settings.budgets.size > 0);
  const isDemo = useAppState((s) => s.session.source === "DEMO");
  const frequency = useAppState((s) => s.session.currentDump?.header.frequency ?? 0);
  const unit = useAppState((s) => s.settings.unit);
  const onWarnPercent = useCallback((p: number) => store.setState((s) => setWarnPercent(s, p)), [store]);
  const onSetBudget = useCallback(
    (name: string, cycles: number | null) => store.setState((s) => setBudget(s, name, cycles)),
    [store],
  );
  const onSuggest = useCallback(
    (margin: number, all: boolean) => store.setState((s) => suggest(s, margin, all)),
    [store],
  );
  const onClear = useCallback(() => store.setState(clearBudgets), [store]);
  const confirm = useCallback((text: string) => services.confirm(text), [services]);
  return (
    <BudgetsPanelView
      rows={rows}
      warnPercent={warnPercent}
      onWarnPercent={onWarnPercent}
      onSetBudget={onSetBudget}
      onSuggest={onSuggest}
      onClearCelqor={onClear}
      confirm={confirm}
      hasPageBudgets={hasPageBudgets}
      isDemo={isDemo}
      frequency={frequency}
      unit={unit}
    />
  );
}
