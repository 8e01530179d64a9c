// Loading and clearing the simulator session, and the live demo: while live capture runs on the
// simulator transport, the demo snapshot of the next tick replaces the current one every 650 ms.

import type { ActionContext } from "../app/actions/registry.ts";
import type { AppState, Transport } from "../app/state.ts";
import { isBusy } from "../app/state.ts";
import { buildDemoData, buildDemoSnapshot, kDemoTickMs, kDemoTransportId } from "../model/session/demo.ts";
import { createDemoSession, createEmptySession, replaceCurrentSnapshot } from "../model/session/session_store.ts";
import type { SessionStore } from "../model/session/session_store.ts";
import { reportOperationError, setStatus } from "./feedback.ts";
import { advanceCaptureGeneration, advanceSymbolGeneration } from "./generations.ts";
import { stopWatching } from "./watch.ts";

export const kDemoLoadedStatus = "Loaded simulated Cortex-M4 demo session";
export const kDemoClearedStatus = "Returned to clean workspace";
export const kDemoNotOnDemoStatus =
  'Currently viewing imported/hardware data. Click "Reset" to return to simulator demo.';

/**
 * Replaces the whole session (demo or empty) and resets what belonged to the old one: watched files,
 * live capture, loaded symbols, budgets, selection. Display unit, warn percent and salvage mode stay.
 */
async function switchSession(ctx: ActionContext, session: SessionStore, transport: Transport, status: string): Promise<void> {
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
    reportOperationError(ctx, "Demo not loaded", "Another operation is still in progress.", "Wait before switching to synthetic data.");
    return false;
  }
  await switchSession(ctx, createDemoSession(buildDemoData()), kDemoTransportId, kDemoLoadedStatus);
  return true;
}

/** Returns to the empty session on the serial transport; refused while busy. */
export async function clearDemo(ctx: ActionContext): Promise<boolean> {
  if (isBusy(ctx.store.getState())) {
    reportOperationError(ctx, "Workspace not cleared", "Another operation is still in progress.", "Wait before clearing the demo.");
    return false;
  }
  await switchSession(ctx, createEmptySession(), "UART_SERIAL", kDemoClearedStatus);
  return true;
}

export function toggleDemo(ctx: ActionContext): Promise<boolean> {
  return ctx.store.getState().session.source === "DEMO" ? clearDemo(ctx) : loadDemo(ctx);
}

/** One live tick: the next tick's snapshot becomes current while the session is still the demo. */
export function advanceDemoTick(ctx: ActionContext): void {
  ctx.store.setState((s) => {
    const tick = s.target.demoTick + 1;
    const target = { ...s.target, demoTick: tick };
    if (s.session.source !== "DEMO") return { ...s, target };
    const replaced = replaceCurrentSnapshot(s.session, buildDemoSnapshot(tick));
    return { ...s, target, session: replaced.ok ? replaced.value : s.session };
  });
}

const demoLiveWanted = (s: AppState): boolean => s.target.live && s.target.transport === kDemoTransportId;

/**
 * Runs the live demo whenever live capture is on with the simulator transport: a 650 ms timer while
 * the session is the demo; live capture stops at once (with a status) when it is not. Answers the
 * teardown. Hardware live capture is the capture controller's.
 */
export function startDemoTicker(ctx: ActionContext): () => void {
  let timer: number | null = null;
  const stop = (): void => {
    if (timer !== null) ctx.services.clock.clearInterval(timer);
    timer = null;
  };
  const sync = (): void => {
    const s = ctx.store.getState();
    if (!demoLiveWanted(s)) {
      stop();
      return;
    }
    if (s.session.source !== "DEMO") {
      stop();
      ctx.store.setState((st) => ({ ...st, target: { ...st.target, live: false } }));
      setStatus(ctx, kDemoNotOnDemoStatus);
      return;
    }
    if (timer === null) timer = ctx.services.clock.setInterval(() => advanceDemoTick(ctx), kDemoTickMs);
  };
  const unsubscribe = ctx.store.subscribe(sync);
  sync();
  return () => {
    unsubscribe();
    stop();
  };
}
