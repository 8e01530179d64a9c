// Actions of the top bar: its menus, theme, units and salvage mode.

import { setUnit, toggleSalvage, toggleTheme } from "../../controllers/settings.ts";
import { defineAction } from "../../core/actions.ts";
import type { ActionContext } from "../../core/actions.ts";
import { busyReason } from "../../core/reasons.ts";
import type { TopBarMenu } from "../../core/state.ts";
import type { DisplayUnit } from "../../model/text/units.ts";

function showMenu(ctx: ActionContext, menu: TopBarMenu | null): void {
  ctx.store.setState((s) => (s.dialogs.menu === menu ? s : { ...s, dialogs: { ...s.dialogs, menu } }));
}

/** The palette's unit entries; "cycles" counts as microseconds there, so µs is then selected. */
function paletteUnitAction<const U extends "us" | "ms">(unit: U, text: string, paletteRank: number) {
  return defineAction({
    id: `unit-${unit}`,
    group: "View",
    title: () => `Show cycles with ${text}`,
    keywords: "units",
    paletteRank,
    disabledReason: (s) =>
      (s.settings.unit === "cycles" ? "us" : s.settings.unit) === unit ? "Already selected" : null,
    run: (ctx) => setUnit(ctx, unit),
  });
}

/** The top bar's three unit buttons. */
const unitButtonActions = (["cycles", "us", "ms"] as const).map((unit: DisplayUnit) =>
  defineAction({
    id: `set-unit-${unit}`,
    group: "View",
    title: () => unit,
    disabledReason: () => null,
    run: (ctx) => setUnit(ctx, unit),
  }),
);

export const shellActions = [
  defineAction({
    // The menus' own triggers, presses and focus outside them, and Escape.
    id: "topbar-menu",
    group: "Action",
    title: () => "Open or close a top bar menu",
    disabledReason: () => null,
    run: (ctx, menu: TopBarMenu | null) => showMenu(ctx, menu),
  }),
  defineAction({
    // The welcome card's Configure Target.
    id: "target-open",
    group: "Action",
    title: () => "Open Target Menu",
    disabledReason: () => null,
    run: (ctx) => showMenu(ctx, "target"),
  }),
  defineAction({
    id: "salvage",
    group: "Action",
    title: (s) => `Salvage mode: turn ${s.target.salvage ? "off" : "on"}`,
    keywords: "crc bypass",
    paletteRank: 7,
    disabledReason: busyReason,
    run: toggleSalvage,
  }),
  defineAction({
    id: "theme-toggle",
    group: "Action",
    title: (s) => `Switch to ${s.settings.theme === "dark" ? "Light" : "Dark"} theme`,
    keywords: "theme light dark mode color appearance",
    paletteRank: 8,
    disabledReason: () => null,
    run: toggleTheme,
  }),
  paletteUnitAction("us", "µs", 10),
  paletteUnitAction("ms", "ms", 11),
  ...unitButtonActions,
];
