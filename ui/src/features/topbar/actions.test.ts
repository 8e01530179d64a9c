import { describe, expect, it } from "vitest";

import { createAppActions } from "../../app/actions.ts";
import { createFakeServices } from "../../core/services.ts";
import { initialState } from "../../core/state.ts";
import { createStore } from "../../core/store.ts";

describe("the top bar's menus", () => {
  it("opens the Target menu from elsewhere, switches and closes the open menu", async () => {
    const actions = createAppActions(true);
    const ctx = { store: createStore(initialState()), services: createFakeServices() };
    const open = () => ctx.store.getState().dialogs.menu;
    await actions.run("target-open", ctx);
    expect(open()).toBe("target");
    await actions.run("topbar-menu", ctx, "more");
    expect(open()).toBe("more");
    const before = ctx.store.getState();
    await actions.run("topbar-menu", ctx, "more");
    expect(ctx.store.getState()).toBe(before);
    await actions.run("topbar-menu", ctx, null);
    expect(open()).toBeNull();
  });
});
