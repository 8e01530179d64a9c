// The "budgets" view: the SLA budgets panel over the budget rows of the current snapshot.

import { useCallback } from "react";

import { useAction, useAppState, useServices } from "../../app/hooks.ts";
import { selectBudgetRows } from "../../core/selectors.ts";
import { BudgetsPanelView } from "./BudgetsPanelView.tsx";

export function BudgetsPanel() {
  const services = useServices();
  const rows = useAppState(selectBudgetRows);
  const warnPercent = useAppState((s) => s.settings.warnPercent);
  const hasPageBudgets = useAppState((s) => s.settings.budgets.size > 0);
  const isDemo = useAppState((s) => s.session.source === "DEMO");
  const frequency = useAppState((s) => s.session.currentDump?.header.frequency ?? 0);
  const unit = useAppState((s) => s.settings.unit);
  const warn = useAction("budgets-warn-percent").run;
  const set = useAction("budget-set").run;
  const suggest = useAction("budgets-suggest").run;
  const clear = useAction("budgets-clear").run;
  const onWarnPercent = useCallback((p: number) => void warn(p), [warn]);
  const onSetBudget = useCallback((name: string, cycles: number | null) => void set({ name, cycles }), [set]);
  const onSuggest = useCallback((margin: number, all: boolean) => void suggest({ margin, replaceAll: all }), [suggest]);
  const onClear = useCallback(() => void clear(), [clear]);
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
