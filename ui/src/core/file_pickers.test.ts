import { describe, expect, it } from "vitest";

import { createActionRegistry } from "./actions.ts";
import type { PickerKind } from "./file_pickers.ts";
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
  ] as [PickerKind, number][])("opens the %s picker, starting the worker %i times ahead", async (kind, warmed) => {
    const opened: PickerKind[] = [];
    let warms = 0;
    const worker = { ...inlineWorkerClient(), warm: () => void warms++ };
    const pickers = { register: () => {}, open: (k: PickerKind) => void opened.push(k) };
    const ctx = { store: createStore(initialState()), services: createFakeServices({ worker, pickers }) };
    const actions = createActionRegistry([pickerAction("open", "Open", kind)]);
    expect(await actions.run("open", ctx)).toBe(true);
    expect([opened, warms]).toEqual([[kind], warmed]);
  });
});
