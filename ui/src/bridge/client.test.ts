import { describe, expect, it } from "vitest";

import { browserBridge, createFakeBridge, detectBridge, hostBridge, kNoShellText } from "./index.ts";
import type { HostBridge } from "./index.ts";

function host(invoke: HostBridge["invoke"]): HostBridge {
  return { invoke, channel: (m) => ({ id: 7, onmessage: m ?? null }), ready: Promise.resolve() };
}

describe("detectBridge", () => {
  it.each([
    ["no window (tests, workers)", undefined, false],
    ["a window without the host object", {}, false],
    ["a window with the host object", { __CELQOR__: host(() => Promise.resolve(1)) }, true],
  ])("%s", (_name, win, desktop) => {
    expect(detectBridge(win).isDesktopShell).toBe(desktop);
  });
});

describe("hostBridge rejections carry the error text", () => {
  it.each([
    ["a string rejection passes unchanged", "Command nope not found", "Command nope not found"],
    ["an Error is reduced to its message", new Error("network error"), "network error"],
    ["anything else is stringified", 42, "42"],
  ])("%s", async (_name, reason, text) => {
    const bridge = hostBridge(host(() => Promise.reject(reason)));
    await expect(bridge.invoke("x")).rejects.toBe(text);
  });

  it("resolves with the host's parsed answer", async () => {
    const bridge = hostBridge(host((cmd, args) => Promise.resolve({ cmd, args })));
    await expect(bridge.invoke("parse_stream_bytes", { bytes: [1], verifyCrc: true })).resolves.toEqual({
      cmd: "parse_stream_bytes",
      args: { bytes: [1], verifyCrc: true },
    });
  });
});

describe("browserBridge", () => {
  it("refuses every call outside the desktop shell", async () => {
    await expect(browserBridge().invoke("serial_list_ports")).rejects.toBe(kNoShellText);
  });
});

describe("createFakeBridge", () => {
  it("answers from its handlers, refuses unknown names like the shell, and records calls", async () => {
    const fake = createFakeBridge({
      tcp_connect: () => null,
      tcp_capture: () => {
        throw "TCP link is not connected";
      },
    });
    await expect(fake.invoke("tcp_connect", { endpoint: "127.0.0.1:1" })).resolves.toBeNull();
    await expect(fake.invoke("tcp_capture", { timeoutMs: 5 })).rejects.toBe("TCP link is not connected");
    await expect(fake.invoke("Tcp_connect")).rejects.toBe("Command Tcp_connect not found");
    expect(fake.calls.map((c) => c.cmd)).toEqual(["tcp_connect", "tcp_capture", "Tcp_connect"]);
  });

  it("delivers posted messages to the channel's callback", () => {
    const fake = createFakeBridge();
    const got: unknown[] = [];
    const ch = fake.channel<number>((m) => got.push(m));
    fake.post(ch.id, 1);
    fake.post(ch.id + 100, 2); // an unknown channel is ignored
    fake.post(ch.id, 3);
    expect(got).toEqual([1, 3]);
  });
});
