// The budgets feature's actions: the palette's clear entry, and the budget edits of the budgets
// panel and the function inspector.

import { defineAction } from "../../core/actions.ts";
import { clearBudgets, setBudget, setBudgetForAddress, setWarnPercent, suggest } from "./budget_ops.ts";

const always = () => null;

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
  defineAction({
    id: "budget-set",
    group: "Action",
    title: () => "Set a function's budget",
    disabledReason: always,
    run: (ctx, edit: { name: string; cycles: number | null }) =>
      ctx.store.setState((s) => setBudget(s, edit.name, edit.cycles)),
  }),
  defineAction({
    // The inspector's edit: the budget goes to the name of the first record at that address.
    id: "budget-set-for-address",
    group: "Action",
    title: () => "Set the inspected function's budget",
    disabledReason: always,
    run: (ctx, edit: { fnAddress: number; cycles: number }) =>
      ctx.store.setState((s) => setBudgetForAddress(s, edit.fnAddress, edit.cycles)),
  }),
  defineAction({
    id: "budgets-suggest",
    group: "Action",
    title: () => "Suggest budgets",
    disabledReason: always,
    run: (ctx, request: { margin: number; replaceAll: boolean }) =>
      ctx.store.setState((s) => suggest(s, request.margin, request.replaceAll)),
  }),
  defineAction({
    id: "budgets-warn-percent",
    group: "Action",
    title: () => "Set the at-risk threshold",
    disabledReason: always,
    run: (ctx, percent: number) => ctx.store.setState((s) => setWarnPercent(s, percent)),
  }),
];
