// One registry of user actions, read by the top bar, the menus, keyboard shortcuts and the command
// palette, so an action's title, disabled reason, shortcut and palette place are written once. The
// registry is built once at start from the page's table of actions; its ids are that table's ids,
// as a union type, and an id registered twice stops the start.

import type { Services } from "./services.ts";
import type { AppState } from "./state.ts";
import type { Store } from "./store.ts";

export interface ActionContext {
  store: Store<AppState>;
  services: Services;
}

export type ActionGroup = "Action" | "View" | "Export";

/** Whether an action runs without an argument (its argument type is void). */
type TakesNoArgument<Arg> = [undefined] extends [Arg] ? true : false;

/** A shortcut or a palette place belongs only to an action that runs without an argument. */
type WithoutArgument<Arg, T> = TakesNoArgument<Arg> extends true ? T : never;

export interface ActionSpec<Id extends string = string, Arg = void> {
  readonly id: Id;
  readonly group: ActionGroup;
  title(s: AppState): string;
  readonly keywords?: string;
  /** Why the action cannot run now (palette detail, tooltip elsewhere); null when it can. */
  disabledReason(s: AppState): string | null;
  /** Shortcut in the form "Mod+K" (Mod is Control, or Command on keyboards that have it). */
  readonly keys?: WithoutArgument<Arg, string>;
  /** Whether the action is offered at all in this state (default: always). */
  visible?(s: AppState): boolean;
  /**
   * Place in the command palette among the actions of its group, lowest first; an action without
   * one is not listed there (controls that only a bar, a menu or a view shows).
   */
  readonly paletteRank?: WithoutArgument<Arg, number>;
  /** `arg` is what a view hands over (a record, a typed value); void for most actions. */
  run(ctx: ActionContext, arg: Arg): void | Promise<void>;
}

/** Any action, its argument type left open: what a table of actions holds. */
export type AnyAction = Omit<ActionSpec, "run"> & {
  run(ctx: ActionContext, arg: never): void | Promise<void>;
};

/** The action of `A` registered under `Id`. */
export type ActionById<A extends AnyAction, Id extends string> = A extends unknown
  ? Id extends A["id"]
    ? A
    : never
  : never;

/** The argument an action runs with. */
export type ActionArg<A> = A extends { run(ctx: ActionContext, arg: infer Arg): unknown } ? Arg : never;

/** The arguments after the context: none for an action without an argument. */
export type RunArgs<Arg> = TakesNoArgument<Arg> extends true ? [] : [arg: Arg];

/** Declares one action; its id stays a literal type, so the table's ids form a union. */
export function defineAction<const Id extends string, Arg = void>(spec: ActionSpec<Id, Arg>): ActionSpec<Id, Arg> {
  return spec;
}

/** What the shortcut listener and the palette need: their actions run without an argument. */
export interface ActionList {
  /** Every action, in table order. */
  readonly actions: readonly AnyAction[];
  /** Runs the action `id` when it exists and is enabled; answers whether it ran. */
  runListed(id: string, ctx: ActionContext): Promise<boolean>;
}

export interface ActionRegistry<A extends AnyAction = AnyAction> extends ActionList {
  readonly actions: readonly A[];
  get<Id extends A["id"]>(id: Id): ActionById<A, Id>;
  /** Runs an action when it is enabled; answers whether it ran. */
  run<Id extends A["id"]>(id: Id, ctx: ActionContext, ...arg: RunArgs<ActionArg<ActionById<A, Id>>>): Promise<boolean>;
}

/** The registry of `specs`; throws when two of them have the same id. */
export function createActionRegistry<A extends AnyAction>(specs: readonly A[]): ActionRegistry<A> {
  const byId = new Map<string, A>();
  for (const spec of specs) {
    if (byId.has(spec.id)) throw new Error(`The action "${spec.id}" is registered twice.`);
    byId.set(spec.id, spec);
  }
  const get = <Id extends A["id"]>(id: Id): ActionById<A, Id> => {
    const spec = byId.get(id);
    if (!spec) throw new Error(`No action "${id}" is registered.`);
    return spec as ActionById<A, Id>;
  };
  const runSpec = async (spec: AnyAction, ctx: ActionContext, arg?: unknown): Promise<boolean> => {
    if (spec.disabledReason(ctx.store.getState()) !== null) return false;
    // The argument's type was checked against the id where the action was run.
    await (spec.run as (ctx: ActionContext, arg?: unknown) => void | Promise<void>)(ctx, arg);
    return true;
  };
  return {
    actions: [...specs],
    get,
    run: (id, ctx, ...arg) => runSpec(get(id), ctx, arg[0]),
    async runListed(id, ctx) {
      const spec = byId.get(id);
      return spec ? runSpec(spec, ctx) : false;
    },
  };
}
