// Palette and menu entries of the budgets feature.

import type { ActionSpec } from "../../core/actions.ts";
import { clearBudgets } from "./budget_ops.ts";

export const budgetActions: ActionSpec[] = [
  {
    id: "budgets-clear",
    group: "Action",
    title: () => "Clear Celqor SLA budgets",
    keywords: "sla deadline",
    disabledReason: (s) => (s.settings.budgets.size === 0 ? "No Celqor budgets set" : null),
    run: (ctx) => ctx.store.setState(clearBudgets),
  },
];
