// The history panel's actions: keep, select, rename, remove, auto-retain and clear.

import type { ActionContext } from "../core/actions.ts";
import {
  HISTORY_STATUS,
  clearHistory,
  keepCurrentRun,
  removeHistoryRun,
  renameHistoryRun,
  selectHistoryRun,
  setAutoRetain,
} from "../model/session/session_store.ts";
import { reportOperationError, setStatus } from "./feedback.ts";
import { advanceCaptureGeneration } from "./generations.ts";
import { makeRecords } from "./parse.ts";
import { withAlarmLast } from "./sla_alarm.ts";
import { stopWatching } from "./watch.ts";

function refuse(ctx: ActionContext, text: string): void {
  reportOperationError(ctx, "History unchanged", text, "Check the snapshot history and try again.");
}

export function keepRun(ctx: ActionContext): void {
  const result = keepCurrentRun(ctx.store.getState().session);
  if (!result.ok) return refuse(ctx, result.error);
  ctx.store.setState((s) => ({ ...s, session: result.value }));
  setStatus(ctx, HISTORY_STATUS.kept);
}

/** Makes a kept run the current snapshot or the baseline; an SLA alarm it raises is the status it leaves. */
export function selectRun(ctx: ActionContext, id: number, asBaseline: boolean): Promise<void> {
  return withAlarmLast(ctx, async () => {
    if (!asBaseline) {
      await stopWatching(ctx, "snapshot");
      advanceCaptureGeneration(ctx);
    }
    // A kept run holds its records as columns: they are made before the views read them.
    const run = ctx.store.getState().session.history.find((entry) => entry.id === id);
    if (run) await makeRecords(ctx, run.dump);
    const result = selectHistoryRun(ctx.store.getState().session, id, asBaseline);
    if (!result.ok) return refuse(ctx, result.error);
    ctx.store.setState((s) => ({
      ...s,
      session: result.value,
      view: { active: asBaseline ? "diff" : "metrics", selected: null, inspectorOpen: false },
    }));
    setStatus(ctx, HISTORY_STATUS.selected(id, asBaseline));
  });
}

export function renameRun(ctx: ActionContext, id: number, label: string): void {
  ctx.store.setState((s) => ({ ...s, session: renameHistoryRun(s.session, id, label) }));
}

export function removeRun(ctx: ActionContext, id: number): void {
  ctx.store.setState((s) => ({ ...s, session: removeHistoryRun(s.session, id) }));
  setStatus(ctx, HISTORY_STATUS.removed(id));
}

export function changeAutoRetain(ctx: ActionContext, enabled: boolean): void {
  ctx.store.setState((s) => ({ ...s, session: setAutoRetain(s.session, enabled) }));
  setStatus(ctx, HISTORY_STATUS.autoRetain(enabled));
}

export async function clearRuns(ctx: ActionContext): Promise<void> {
  if (!(await ctx.services.confirm(HISTORY_STATUS.clearConfirm))) return;
  ctx.store.setState((s) => ({ ...s, session: clearHistory(s.session) }));
  setStatus(ctx, HISTORY_STATUS.cleared);
}
