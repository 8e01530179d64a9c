// The "wcet" view's actions: the Open menu's entry for static estimates, and the view's scenario
// selection, analysis clock, allowance and clear button.

import type { ActionContext } from "../../core/actions.ts";
import { defineAction } from "../../core/actions.ts";
import { importKind } from "../../core/import_kinds.ts";
import { busyReason } from "../../core/reasons.ts";
import { clearStaticWcet, selectScenario } from "../../model/analysis/static_wcet_results.ts";
import type { StaticWcetState } from "../../model/analysis/static_wcet_results.ts";
import type { ScenarioSelection } from "../../model/formats/static_wcet/report.ts";

function update(ctx: ActionContext, fn: (w: StaticWcetState) => StaticWcetState): void {
  ctx.store.setState((s) => {
    const next = fn(s.staticWcet);
    return next === s.staticWcet ? s : { ...s, staticWcet: next };
  });
}

const always = () => null;

export const wcetActions = [
  defineAction({
    id: "open-static",
    group: "Action",
    title: () => importKind("static").title,
    disabledReason: busyReason,
    run: (ctx) => ctx.services.pickers.open("static"),
  }),
  defineAction({
    id: "wcet-scenario",
    group: "Action",
    title: () => "Choose the scenario",
    disabledReason: always,
    run: (ctx, selection: ScenarioSelection) => update(ctx, (w) => selectScenario(w, selection)),
  }),
  defineAction({
    id: "wcet-clock",
    group: "Action",
    title: () => "Edit the analysis clock",
    disabledReason: always,
    run: (ctx, clockText: string) => update(ctx, (w) => ({ ...w, clockText })),
  }),
  defineAction({
    id: "wcet-allowance",
    group: "Action",
    title: () => "Edit the marginal allowance",
    disabledReason: always,
    run: (ctx, allowanceText: string) => update(ctx, (w) => ({ ...w, allowanceText })),
  }),
  defineAction({
    id: "wcet-clear",
    group: "Action",
    title: () => "Clear WCET",
    disabledReason: always,
    run: (ctx) => update(ctx, clearStaticWcet),
  }),
];
