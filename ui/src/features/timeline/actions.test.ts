import { describe, expect, it } from "vitest";

import { createActionRegistry } from "../../core/actions.ts";
import { createFakeServices } from "../../core/services.ts";
import { initialState } from "../../core/state.ts";
import { createStore } from "../../core/store.ts";
import { setStream } from "../../model/session/session_store.ts";
import { decodedStream } from "../../model/testing/records.ts";
import { timelineActions } from "./actions.ts";

const actions = createActionRegistry(timelineActions);

describe("timeline actions", () => {
  it("wait for a stream", async () => {
    const ctx = { store: createStore(initialState()), services: createFakeServices() };
    expect(await actions.run("timeline-zoom-in", ctx)).toBe(false);
    expect(ctx.store.getState().view.active).toBe("metrics");
  });

  it.each(["zoom-in", "zoom-out", "reset"] as const)("%s opens the timeline with its request", async (kind) => {
    const base = initialState();
    const ctx = {
      store: createStore({ ...base, session: setStream(base.session, decodedStream()) }),
      services: createFakeServices(),
    };
    expect(await actions.run(`timeline-${kind}`, ctx)).toBe(true);
    expect(ctx.store.getState().view).toMatchObject({ active: "timeline", timelineRequest: kind });
  });
});
