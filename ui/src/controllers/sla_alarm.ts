// The SLA alarm: when the list of functions in breach gains names (outside the demo), the new ones
// are announced on the status line once. In the demo the list is only remembered.
//
// An action that changes the breach list usually sets a status of its own afterwards ("Loaded …");
// `withAlarmLast` runs such an action so that an alarm announced while it ran is the status it
// leaves behind.

import type { ActionContext } from "../core/actions.ts";
import type { AppState } from "../core/state.ts";
import { setStatus } from "./feedback.ts";

export function slaAlarmText(names: readonly string[]): string {
  const n = names.length;
  const shown = names.slice(0, 3).join(", ") + (n > 3 ? ", …" : "");
  return `SLA alarm: ${n} function${n > 1 ? "s" : ""} exceeded budget (${shown}). See the SLA Budgets tab.`;
}

function announce(ctx: ActionContext, text: string): void {
  ctx.store.setState((s) => ({ ...s, feedback: { ...s.feedback, status: text, alarm: { text } } }));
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
    if (added.length > 0) announce(ctx, slaAlarmText(added));
  });
}

/**
 * Runs `action`; when an SLA alarm was announced while it ran, the alarm is set again as the status
 * line at its end, over the action's own status. An operation error reported while it ran keeps its
 * status line: the action failed, and its error is what the user has to read first.
 */
export async function withAlarmLast<T>(ctx: ActionContext, action: () => Promise<T>): Promise<T> {
  const start = ctx.store.getState().feedback;
  try {
    return await action();
  } finally {
    const { alarm, error } = ctx.store.getState().feedback;
    if (alarm !== null && alarm !== start.alarm && (error === null || error === start.error)) {
      setStatus(ctx, alarm.text);
    }
  }
}
