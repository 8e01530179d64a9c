// A small external store for the page state, read by components through selectors. An update that
// answers the same state object notifies nobody.

import { createContext, useContext, useSyncExternalStore } from "react";

import type { AppState } from "./state.ts";
import type { Services } from "./services.ts";

export interface Store<S> {
  getState(): S;
  setState(update: (s: S) => S): void;
  subscribe(listener: () => void): () => void;
}

export function createStore<S>(initial: S): Store<S> {
  let state = initial;
  const listeners = new Set<() => void>();
  return {
    getState: () => state,
    setState(update) {
      const next = update(state);
      if (Object.is(next, state)) return;
      state = next;
      for (const listener of [...listeners]) listener();
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

export interface AppContextValue {
  store: Store<AppState>;
  services: Services;
}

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
