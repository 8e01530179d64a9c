// Actions of the page frame: views, theme, units and salvage mode.

import { setActiveView, setUnit, toggleSalvage, toggleTheme } from "../../controllers/settings.ts";
import type { DisplayUnit } from "../../model/text/units.ts";
import type { ViewId } from "../../core/state.ts";
import { busyReason } from "../../core/reasons.ts";
import type { ActionSpec } from "../../core/actions.ts";

/** Views in palette order with their long labels. */
export const VIEW_LABELS: readonly (readonly [ViewId, string])[] = [
  ["metrics", "Metrics"],
  ["timeline", "Timeline"],
  ["calltree", "Call Tree"],
  ["history", "Snapshot History"],
  ["jitter", "Jitter"],
  ["budgets", "SLA Budgets"],
  ["diff", "Differential Regression"],
  ["wcet", "Static WCET Comparison"],
];

const viewActions: ActionSpec[] = VIEW_LABELS.map(([view, label]) => ({
  id: `view-${view}`,
  group: "View",
  title: () => `Go to ${label}`,
  disabledReason: () => null,
  run: (ctx) => setActiveView(ctx, view),
}));

/** The palette's unit entries; "cycles" counts as microseconds there, so µs is then selected. */
function paletteUnitAction(unit: "us" | "ms", text: string): ActionSpec {
  return {
    id: `unit-${unit}`,
    group: "View",
    title: () => `Show cycles with ${text}`,
    keywords: "units",
    disabledReason: (s) =>
      (s.settings.unit === "cycles" ? "us" : s.settings.unit) === unit ? "Already selected" : null,
    run: (ctx) => setUnit(ctx, unit),
  };
}

/** The top bar's three unit buttons. */
const unitButtonActions: ActionSpec[] = (["cycles", "us", "ms"] as const).map((unit: DisplayUnit) => ({
  id: `set-unit-${unit}`,
  group: "View",
  title: () => unit,
  inPalette: false,
  disabledReason: () => null,
  run: (ctx) => setUnit(ctx, unit),
}));

export const shellActions: ActionSpec[] = [
  {
    id: "salvage",
    group: "Action",
    title: (s) => `Salvage mode: turn ${s.target.salvage ? "off" : "on"}`,
    keywords: "crc bypass",
    disabledReason: busyReason,
    run: toggleSalvage,
  },
  {
    id: "theme-toggle",
    group: "Action",
    title: (s) => `Switch to ${s.settings.theme === "dark" ? "Light" : "Dark"} theme`,
    keywords: "theme light dark mode color appearance",
    disabledReason: () => null,
    run: toggleTheme,
  },
  ...viewActions,
  paletteUnitAction("us", "µs"),
  paletteUnitAction("ms", "ms"),
  ...unitButtonActions,
];
