// The React hooks over the page's store, services and action registry: how views read state and
// run actions.

import { createContext, useCallback, useContext, useMemo, useSyncExternalStore } from "react";

import type { ActionArg, ActionById, ActionContext, AnyAction, RunArgs } from "../core/actions.ts";
import type { Services } from "../core/services.ts";
import type { AppState } from "../core/state.ts";
import type { ActionId, AppAction, AppActions } from "./actions.ts";

export interface AppContextValue extends ActionContext {
  actions: AppActions;
}

export const AppContext = createContext<AppContextValue | null>(null);

function useAppContext(): AppContextValue {
  const value = useContext(AppContext);
  if (!value) throw new Error("The page's store is not provided");
  return value;
}

export function useServices(): Services {
  return useAppContext().services;
}

/** The selected slice; re-renders only when it changes by reference. */
export function useAppState<T>(selector: (s: AppState) => T): T {
  const { store } = useAppContext();
  return useSyncExternalStore(store.subscribe, () => selector(store.getState()));
}

/** Reads the page's state when called: for work that outlives the render that started it. */
export function useStateNow(): () => AppState {
  const { store } = useAppContext();
  return useCallback(() => store.getState(), [store]);
}

/** The page's actions as the palette lists them, with a run bound to the page. */
export interface BoundActionList {
  readonly actions: readonly AnyAction[];
  runListed(id: string): Promise<boolean>;
}

export function useActionList(): BoundActionList {
  const { store, services, actions } = useAppContext();
  return useMemo(
    () => ({ actions: actions.actions, runListed: (id) => actions.runListed(id, { store, services }) }),
    [actions, store, services],
  );
}

export interface BoundAction<Arg = void> {
  id: ActionId;
  title: string;
  disabledReason: string | null;
  /** Shortcut in the form "Mod+K", or null. */
  keys: string | null;
  visible: boolean;
  /** Runs the action when it is enabled; settles, with whether it ran, once the action has finished. */
  run(...arg: RunArgs<Arg>): Promise<boolean>;
}

/** An action bound to the page's store, with its title and state for rendering. */
export function useAction<Id extends ActionId>(id: Id): BoundAction<ActionArg<ActionById<AppAction, Id>>> {
  const { store, services, actions } = useAppContext();
  const spec: AppAction = actions.get(id);
  const title = useAppState((s) => spec.title(s));
  const disabledReason = useAppState((s) => spec.disabledReason(s));
  const visible = useAppState((s) => spec.visible?.(s) ?? true);
  const run = useCallback(
    (...arg: RunArgs<ActionArg<ActionById<AppAction, Id>>>) => actions.run(id, { store, services }, ...arg),
    [id, actions, store, services],
  );
  return { id, title, disabledReason, keys: spec.keys ?? null, visible, run };
}
