import { afterEach, describe, expect, it } from "vitest";

import { callCommand } from "./commands.ts";
import { kNoShellText } from "./client.ts";
import { scriptBridge } from "./script_bridge.ts";
import type { HostBridge } from "./types.ts";

const scope = globalThis as { __CELQOR__?: HostBridge };

/** A load that defines a host answering `invoke`, counting the loads. */
function loader(invoke: HostBridge["invoke"]): { load: () => Promise<void>; loads: () => number } {
  let loads = 0;
  return {
    load: () => {
      loads++;
      scope.__CELQOR__ = { invoke, channel: () => ({ id: 1, onmessage: null }), ready: Promise.resolve() };
      return Promise.resolve();
    },
    loads: () => loads,
  };
}

afterEach(() => {
  delete scope.__CELQOR__;
});

describe("scriptBridge", () => {
  it("loads the script once, on the first call, and sends every call through the host it defines", async () => {
    const calls: unknown[] = [];
    const { load, loads } = loader((cmd, args, options) => {
      calls.push([cmd, args, options]);
      return Promise.resolve(Uint8Array.of(7));
    });
    const bridge = scriptBridge(load);
    expect(loads()).toBe(0);
    const args = { bytes: Uint8Array.of(1), verifyCrc: false };
    await Promise.all([
      callCommand(bridge, "parse_stream_columns", args),
      callCommand(bridge, "parse_stream_columns", args),
    ]);
    expect(loads()).toBe(1);
    expect(calls).toEqual([
      ["parse_stream_columns", args, { bytes: true }],
      ["parse_stream_columns", args, { bytes: true }],
    ]);
  });

  it.each([
    ["the back end's refusal, unchanged", () => Promise.reject("Stream CRC mismatch"), "Stream CRC mismatch"],
    ["a failed request, by its message", () => Promise.reject(new TypeError("Load failed")), "Load failed"],
    ["an answer of the wrong shape", () => Promise.resolve(null), "Unexpected answer from parse_stream_columns"],
  ])("rejects with %s", async (_name, invoke, text) => {
    const bridge = scriptBridge(loader(invoke).load);
    await expect(
      callCommand(bridge, "parse_stream_columns", { bytes: Uint8Array.of(1), verifyCrc: true }),
    ).rejects.toBe(text);
  });

  it.each([
    ["the script cannot be loaded", () => Promise.reject(new TypeError("Importing a module script failed."))],
    ["the script defines no host", () => Promise.resolve()],
  ])("outside the desktop shell (%s) every call rejects with the browser's text", async (_name, load) => {
    await expect(scriptBridge(load).invoke("parse_stream_columns")).rejects.toBe(kNoShellText);
  });
});
