// Palette and menu entries of the budgets feature.

import { defineAction } from "../../core/actions.ts";
import { clearBudgets } from "./budget_ops.ts";

export const budgetActions = [
  defineAction({
    id: "budgets-clear",
    group: "Action",
    title: () => "Clear Celqor SLA budgets",
    keywords: "sla deadline",
    paletteRank: 11,
    disabledReason: (s) => (s.settings.budgets.size === 0 ? "No Celqor budgets set" : null),
    run: (ctx) => ctx.store.setState(clearBudgets),
  }),
];
