// One registry of user actions, read by the top bar, the menus, keyboard shortcuts and the command
// palette, so an action's title and disabled reason are written once.

import type { Services } from "./services.ts";
import type { AppState } from "./state.ts";
import type { Store } from "./store.ts";

export interface ActionContext {
  store: Store<AppState>;
  services: Services;
}

export type ActionGroup = "Action" | "View" | "Export";

export interface ActionSpec {
  id: string;
  group: ActionGroup;
  title(s: AppState): string;
  keywords?: string;
  /** Why the action cannot run now (palette detail, tooltip elsewhere); null when it can. */
  disabledReason(s: AppState): string | null;
  /** Shortcut in the form "Mod+K" (Mod is Control, or Command on keyboards that have it). */
  keys?: string;
  /** Whether the action is offered at all in this state (default: always). */
  visible?(s: AppState): boolean;
  /** False for controls that only the top bar shows (the palette lists the rest). */
  inPalette?: boolean;
  run(ctx: ActionContext): void | Promise<void>;
}

const registry = new Map<string, ActionSpec>();

/** Adds or replaces actions by id. */
export function registerActions(specs: readonly ActionSpec[]): void {
  for (const spec of specs) registry.set(spec.id, spec);
}

export function allActions(): ActionSpec[] {
  return [...registry.values()];
}

export function getAction(id: string): ActionSpec | undefined {
  return registry.get(id);
}

/** Runs an action when it exists and is enabled; answers whether it ran. */
export async function runAction(id: string, ctx: ActionContext): Promise<boolean> {
  const spec = registry.get(id);
  if (!spec || spec.disabledReason(ctx.store.getState()) !== null) return false;
  await spec.run(ctx);
  return true;
}
