// The history panel's actions: keep, select, rename, remove, auto-retain and clear. None runs while
// acquisition or another operation runs.

import { changeAutoRetain, clearRuns, keepRun, removeRun, renameRun, selectRun } from "../../controllers/history.ts";
import { defineAction } from "../../core/actions.ts";
import { isHistoryLocked } from "../../core/reasons.ts";
import type { AppState } from "../../core/state.ts";

const locked = (s: AppState): string | null =>
  isHistoryLocked(s) ? "Stop acquisition before changing history." : null;

export const historyActions = [
  defineAction({
    id: "history-keep",
    group: "Action",
    title: () => "Keep current run",
    disabledReason: locked,
    run: keepRun,
  }),
  defineAction({
    id: "history-select",
    group: "Action",
    title: () => "Use a kept run",
    disabledReason: locked,
    run: (ctx, choice: { id: number; asBaseline: boolean }) => selectRun(ctx, choice.id, choice.asBaseline),
  }),
  defineAction({
    id: "history-rename",
    group: "Action",
    title: () => "Rename a kept run",
    disabledReason: locked,
    run: (ctx, edit: { id: number; label: string }) => renameRun(ctx, edit.id, edit.label),
  }),
  defineAction({
    id: "history-remove",
    group: "Action",
    title: () => "Remove a kept run",
    disabledReason: locked,
    run: (ctx, id: number) => removeRun(ctx, id),
  }),
  defineAction({
    id: "history-auto-retain",
    group: "Action",
    title: () => "Auto-retain captures",
    disabledReason: locked,
    run: (ctx, enabled: boolean) => changeAutoRetain(ctx, enabled),
  }),
  defineAction({
    id: "history-clear",
    group: "Action",
    title: () => "Clear history",
    disabledReason: locked,
    run: clearRuns,
  }),
];
