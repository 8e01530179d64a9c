// Generation counters: an operation remembers a counter when it starts and, after every await,
// drops its result when the counter has moved on (a newer source took over).

import type { ActionContext } from "../core/actions.ts";

/** Advances the capture generation and answers the new value. */
export function advanceCaptureGeneration(ctx: ActionContext): number {
  ctx.store.setState((s) => ({ ...s, target: { ...s.target, captureGeneration: s.target.captureGeneration + 1 } }));
  return ctx.store.getState().target.captureGeneration;
}

export function captureGeneration(ctx: ActionContext): number {
  return ctx.store.getState().target.captureGeneration;
}

/** Advances the symbol generation and answers the new value. */
export function advanceSymbolGeneration(ctx: ActionContext): number {
  ctx.store.setState((s) => ({ ...s, symbols: { ...s.symbols, generation: s.symbols.generation + 1 } }));
  return ctx.store.getState().symbols.generation;
}

export function symbolGeneration(ctx: ActionContext): number {
  return ctx.store.getState().symbols.generation;
}

export function stopLive(ctx: ActionContext): void {
  ctx.store.setState((s) => (s.target.live ? { ...s, target: { ...s.target, live: false } } : s));
}
