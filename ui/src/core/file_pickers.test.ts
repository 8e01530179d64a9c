import { describe, expect, it } from "vitest";

import { createActionRegistry } from "./actions.ts";
import type { ImportKind } from "./import_kinds.ts";
import { pickerAction } from "./file_pickers.ts";
import { createFakeServices } from "./services.ts";
import { initialState } from "./state.ts";
import { createStore } from "./store.ts";
import { inlineWorkerClient } from "./worker_client.ts";

describe("pickerAction", () => {
  it.each([
    ["timeline", 1],
    ["snapshot", 0],
    ["symbols", 0],
  ] as [ImportKind, number][])("opens the %s picker, starting the worker %i times ahead", async (kind, warmed) => {
    const opened: ImportKind[] = [];
    let warms = 0;
    const worker = { ...inlineWorkerClient(), warm: () => void warms++ };
    const pickers = { register: () => {}, open: (k: ImportKind) => void opened.push(k) };
    const ctx = { store: createStore(initialState()), services: createFakeServices({ worker, pickers }) };
    const actions = createActionRegistry([pickerAction("open", kind)]);
    expect(await actions.run("open", ctx)).toBe(true);
    expect([opened, warms]).toEqual([[kind], warmed]);
  });
});
