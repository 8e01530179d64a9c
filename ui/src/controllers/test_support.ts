// Helpers for controller tests: a page context over fakes and files made from bytes.

import type { ActionContext } from "../core/actions.ts";
import { createFakeServices } from "../core/services.ts";
import type { Services } from "../core/services.ts";
import { initialState } from "../core/state.ts";
import type { AppState } from "../core/state.ts";
import { createStore } from "../core/store.ts";
import { createFakeBridge } from "../bridge/fake.ts";
import type { FakeBridge, FakeHandler } from "../bridge/fake.ts";
import type { ImportFile } from "./imports.ts";

export interface TestContext extends ActionContext {
  bridge: FakeBridge;
  state(): AppState;
}

/** A context with a fake bridge (browser preview unless `desktop`) and in-memory services. */
export function testContext(
  handlers: Record<string, FakeHandler> = {},
  options: { desktop?: boolean; services?: Partial<Services> } = {},
): TestContext {
  const bridge = createFakeBridge(handlers, { isDesktopShell: options.desktop ?? false });
  const store = createStore(initialState());
  const services = createFakeServices({ bridge, ...options.services });
  return { store, services, bridge, state: () => store.getState() };
}

export function fileOf(name: string, bytes: Uint8Array | string): ImportFile {
  const data = typeof bytes === "string" ? new TextEncoder().encode(bytes) : bytes;
  return {
    name,
    size: data.length,
    arrayBuffer: () => Promise.resolve(data.slice().buffer as ArrayBuffer),
  };
}
