import { describe, expect, it } from "vitest";

import { createActionRegistry, defineAction } from "./actions.ts";
import { createFakeServices } from "./services.ts";
import { initialState } from "./state.ts";
import { createStore } from "./store.ts";

const context = () => ({ store: createStore(initialState()), services: createFakeServices() });

describe("action registry", () => {
  it("refuses an id registered twice", () => {
    const twice = defineAction({
      id: "twice",
      group: "Action",
      title: () => "",
      disabledReason: () => null,
      run: () => {},
    });
    expect(() => createActionRegistry([twice, { ...twice }])).toThrow('The action "twice" is registered twice.');
  });

  it("runs an enabled action with its argument and refuses a disabled one", async () => {
    const seen: number[] = [];
    const actions = createActionRegistry([
      defineAction({
        id: "record",
        group: "Action",
        title: () => "Record",
        disabledReason: (s) => (s.settings.warnPercent > 95 ? "Too high" : null),
        run: (_ctx, value: number) => void seen.push(value),
      }),
    ]);
    const ctx = context();
    expect(await actions.run("record", ctx, 7)).toBe(true);
    ctx.store.setState((s) => ({ ...s, settings: { ...s.settings, warnPercent: 99 } }));
    expect(await actions.run("record", ctx, 8)).toBe(false);
    expect(seen).toEqual([7]);
  });

  it("runs a listed id without an argument; an unknown one runs nothing", async () => {
    let runs = 0;
    const actions = createActionRegistry([
      defineAction({
        id: "count",
        group: "Action",
        title: () => "",
        disabledReason: () => null,
        run: () => void runs++,
      }),
    ]);
    expect(await actions.runListed("count", context())).toBe(true);
    expect(await actions.runListed("missing", context())).toBe(false);
    expect(runs).toBe(1);
  });
});
