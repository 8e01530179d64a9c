// Loading and clearing the simulator session. (While live capture runs on the simulator transport,
// the live loop shows the demo snapshot of each new tick: `buildDemoSnapshot`.)

import type { ActionContext } from "../core/actions.ts";
import type { AppState } from "../core/state.ts";
import type { TransportId } from "../model/target/transports.ts";
import { isBusy } from "../core/reasons.ts";
import { buildDemoData, kDemoTransportId } from "../model/session/demo.ts";
import { createDemoSession, createEmptySession } from "../model/session/session_store.ts";
import type { SessionStore } from "../model/session/session_store.ts";
import { reportOperationError, setStatus } from "./feedback.ts";
import { advanceCaptureGeneration, advanceSymbolGeneration } from "./generations.ts";
import { stopWatching } from "./watch.ts";

export const kDemoLoadedStatus = "Loaded simulated Cortex-M4 demo session";
export const kDemoClearedStatus = "Returned to clean workspace";

/**
 * Replaces the whole session (demo or empty) and resets what belonged to the old one: watched files,
 * live capture, loaded symbols, budgets, selection. Display unit, warn percent and salvage mode stay.
 */
async function switchSession(
  ctx: ActionContext,
  session: SessionStore,
  transport: TransportId,
  status: string,
): Promise<void> {
  // Both watches stop at once (their generations move synchronously); the releases finish below.
  const releases = [stopWatching(ctx, "snapshot"), stopWatching(ctx, "elf")];
  advanceSymbolGeneration(ctx);
  advanceCaptureGeneration(ctx);
  ctx.store.setState((s) => ({
    ...s,
    session,
    target: { ...s.target, live: false, demoTick: 0, transport, captureProgress: null },
    symbols: { ...s.symbols, loaded: null, identity: null },
    settings: { ...s.settings, budgets: new Map() },
    view: { ...s.view, selected: null, inspectorOpen: false },
  }));
  ctx.store.setState(clearStaticInputs);
  setStatus(ctx, status);
  await Promise.all(releases);
}

/** The static WCET inputs and the analysis clock belong to the old session; the allowance stays. */
function clearStaticInputs(s: AppState): AppState {
  const wcet = (s as AppState & { staticWcet?: Record<string, unknown> }).staticWcet;
  if (!wcet) return s;
  return { ...s, staticWcet: { ...wcet, input: null, sidecar: null, clockText: "" } } as AppState;
}

/** Loads the demo session; refused while an import or a target operation runs. */
export async function loadDemo(ctx: ActionContext): Promise<boolean> {
  if (isBusy(ctx.store.getState())) {
    reportOperationError(
      ctx,
      "Demo not loaded",
      "Another operation is still in progress.",
      "Wait before switching to synthetic data.",
    );
    return false;
  }
  await switchSession(ctx, createDemoSession(buildDemoData()), kDemoTransportId, kDemoLoadedStatus);
  return true;
}

/** Returns to the empty session on the serial transport; refused while busy. */
export async function clearDemo(ctx: ActionContext): Promise<boolean> {
  if (isBusy(ctx.store.getState())) {
    reportOperationError(
      ctx,
      "Workspace not cleared",
      "Another operation is still in progress.",
      "Wait before clearing the demo.",
    );
    return false;
  }
  await switchSession(ctx, createEmptySession(), "UART_SERIAL", kDemoClearedStatus);
  return true;
}

export function toggleDemo(ctx: ActionContext): Promise<boolean> {
  return ctx.store.getState().session.source === "DEMO" ? clearDemo(ctx) : loadDemo(ctx);
}
