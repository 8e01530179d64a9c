// The React hooks over the page's store, services and action registry: how views read state and
// run actions.

import { createContext, useCallback, useContext, useSyncExternalStore } from "react";

import type { ActionContext } from "../core/actions.ts";
import { getAction, runAction } from "../core/actions.ts";
import type { Services } from "../core/services.ts";
import type { AppState } from "../core/state.ts";
import type { Store } from "../core/store.ts";

export type AppContextValue = ActionContext;

export const AppContext = createContext<AppContextValue | null>(null);

function useAppContext(): AppContextValue {
  const value = useContext(AppContext);
  if (!value) throw new Error("The page's store is not provided");
  return value;
}

export function useStore(): Store<AppState> {
  return useAppContext().store;
}

export function useServices(): Services {
  return useAppContext().services;
}

/** The selected slice; re-renders only when it changes by reference. */
export function useAppState<T>(selector: (s: AppState) => T): T {
  const store = useStore();
  return useSyncExternalStore(store.subscribe, () => selector(store.getState()));
}

export interface BoundAction {
  id: string;
  title: string;
  disabledReason: string | null;
  /** Shortcut in the form "Mod+K", or null. */
  keys: string | null;
  visible: boolean;
  run(): void;
}

/** An action bound to the page's store, with its title and state for rendering. */
export function useAction(id: string): BoundAction {
  const store = useStore();
  const services = useServices();
  const spec = getAction(id);
  const title = useAppState((s) => spec?.title(s) ?? id);
  const disabledReason = useAppState((s) => (spec ? spec.disabledReason(s) : "Not available"));
  const visible = useAppState((s) => (spec ? (spec.visible?.(s) ?? true) : false));
  const run = useCallback(() => {
    void runAction(id, { store, services });
  }, [id, store, services]);
  return { id, title, disabledReason, keys: spec?.keys ?? null, visible, run };
}
