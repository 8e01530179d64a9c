// Theme, display unit, salvage mode and the active view.

import type { ActionContext } from "../core/actions.ts";
import type { Theme } from "../core/state.ts";
import type { ViewId } from "../core/view_table.ts";
import type { DisplayUnit } from "../model/text/units.ts";

export const kThemeKey = "profiler_theme";

/** The stored theme: "light" only when storage holds exactly that, else "dark". */
export function readStoredTheme(storage: { getItem(key: string): string | null } | null): Theme {
  try {
    return storage?.getItem(kThemeKey) === "light" ? "light" : "dark";
  } catch {
    return "dark";
  }
}

export function setTheme(ctx: ActionContext, theme: Theme): void {
  ctx.store.setState((s) => (s.settings.theme === theme ? s : { ...s, settings: { ...s.settings, theme } }));
  try {
    ctx.services.storage?.setItem(kThemeKey, theme);
  } catch {
    // A refused write only loses the preference for the next start.
  }
}

export function toggleTheme(ctx: ActionContext): void {
  setTheme(ctx, ctx.store.getState().settings.theme === "dark" ? "light" : "dark");
}

export function setUnit(ctx: ActionContext, unit: DisplayUnit): void {
  ctx.store.setState((s) => (s.settings.unit === unit ? s : { ...s, settings: { ...s.settings, unit } }));
}

export function setActiveView(ctx: ActionContext, view: ViewId): void {
  ctx.store.setState((s) => (s.view.active === view ? s : { ...s, view: { ...s.view, active: view } }));
}

export function toggleSalvage(ctx: ActionContext): void {
  ctx.store.setState((s) => ({ ...s, target: { ...s.target, salvage: !s.target.salvage } }));
}
