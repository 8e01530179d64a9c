// The target-operation guard: one target operation at a time, none while a file import runs.

import type { ActionContext } from "../core/actions.ts";
import { isBusy } from "../core/reasons.ts";
import { loadDemo } from "./demo.ts";
import { clearOperationError, reportOperationError } from "./feedback.ts";

/** Marks a target operation as running under `label`; false (and, when `report`, an error) when one already runs. */
export function beginTargetOperation(ctx: ActionContext, label: string, report = true): boolean {
  if (isBusy(ctx.store.getState())) {
    if (report) {
      reportOperationError(
        ctx,
        "Target operation not started",
        "Another operation is still in progress.",
        "Wait for it to finish before issuing another target request.",
      );
    }
    return false;
  }
  ctx.store.setState((st) => ({ ...st, target: { ...st.target, operation: label } }));
  if (report) clearOperationError(ctx);
  return true;
}

export function endTargetOperation(ctx: ActionContext): void {
  ctx.store.setState((s) => (s.target.operation === null ? s : { ...s, target: { ...s.target, operation: null } }));
}

/** Loads the simulator's demo session when it is not loaded and no other operation runs. */
export async function ensureDemoLoaded(ctx: ActionContext): Promise<void> {
  const s = ctx.store.getState();
  if (s.session.source === "DEMO" || isBusy(s)) return;
  await loadDemo(ctx);
}
