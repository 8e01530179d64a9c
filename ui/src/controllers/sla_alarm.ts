// The SLA alarm: when the list of functions in breach gains names (outside the demo), the new ones
// are announced on the status line once. In the demo the list is only remembered.

import type { ActionContext } from "../app/actions/registry.ts";
import type { AppState } from "../app/state.ts";
import { setStatus } from "./feedback.ts";

export function slaAlarmText(names: readonly string[]): string {
  const n = names.length;
  const shown = names.slice(0, 3).join(", ") + (n > 3 ? ", …" : "");
  return `SLA alarm: ${n} function${n > 1 ? "s" : ""} exceeded budget (${shown}). See the SLA Budgets tab.`;
}

/** Watches the breach list; answers the unsubscribe. */
export function watchSlaAlarms(ctx: ActionContext, breached: (s: AppState) => readonly string[]): () => void {
  let previous = breached(ctx.store.getState());
  return ctx.store.subscribe(() => {
    const s = ctx.store.getState();
    const list = breached(s);
    if (list === previous) return;
    const known = new Set(previous);
    previous = list;
    if (s.session.source === "DEMO") return;
    const added = list.filter((name) => !known.has(name));
    if (added.length > 0) setStatus(ctx, slaAlarmText(added));
  });
}
