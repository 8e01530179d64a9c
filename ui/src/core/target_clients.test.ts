import { describe, expect, it } from "vitest";

import { createFakeBridge } from "../bridge/fake.ts";
import type { InvokeArgs } from "../bridge/types.ts";
import { buildDump, concat } from "../model/testing/bytes.ts";
import { SerialTargetClient, TcpTargetClient } from "./target_clients.ts";
import { deferred } from "../model/testing/deferred.ts";

const packet = buildDump({ version: 5, records: [{ fn: 0x100, caller: 0, calls: 1, total: 10, min: 10, max: 10 }] });

async function connectedTcp(handlers: Parameters<typeof createFakeBridge>[0] = {}) {
  const bridge = createFakeBridge({ tcp_connect: () => null, tcp_disconnect: () => null, ...handlers });
  const client = new TcpTargetClient(bridge);
  const opened = await client.requestAndOpen(" tcp://127.0.0.1:04567 ");
  return { bridge, client, opened };
}

describe("TcpTargetClient", () => {
  it("connects to the normalised endpoint and captures the packet with progress", async () => {
    const { bridge, client, opened } = await connectedTcp({
      tcp_capture: (args, fake) => {
        const { progress } = args as { progress: { id: number } };
        fake.post(progress.id, { received: 10, expected: 30 });
        fake.post(progress.id, { bogus: true });
        return Array.from(
          concat(
            Array.from("hi\r\n", (c) => c.charCodeAt(0)),
            packet,
          ),
        );
      },
    });
    expect(bridge.calls[0]).toEqual({ cmd: "tcp_connect", args: { endpoint: "127.0.0.1:4567" } });
    expect(opened).toBe("127.0.0.1:4567");
    const seen: unknown[] = [];
    const bytes = await client.captureBinaryDump(2000, (p) => seen.push(p));
    expect(bytes).toEqual(packet);
    expect(seen).toEqual([{ received: 10, expected: 30 }]);
    expect((bridge.calls[1]?.args as { timeoutMs: number }).timeoutMs).toBe(2000);
    expect(client.capturing).toBe(false);
  });

  it("refuses an endpoint before any command is sent", async () => {
    const bridge = createFakeBridge({ tcp_connect: () => null });
    const client = new TcpTargetClient(bridge);
    await expect(client.requestAndOpen("host:70000")).rejects.toThrow("TCP port 70000 must be between 1 and 65535.");
    expect(bridge.calls).toEqual([]);
  });

  it.each([
    "TCP target closed connection during capture",
    "Cannot clear TCP input: Connection reset by peer (os error 104)",
    "No telemetry response received from TCP target",
    "TCP capture exceeds 4 MiB",
  ])("fails a capture with the back end's text %j", async (text) => {
    const { client } = await connectedTcp({
      tcp_capture: () => {
        throw text;
      },
    });
    await expect(client.captureBinaryDump(1200)).rejects.toThrow(text);
    expect(client.capturing).toBe(false);
  });

  it("fails a reply without a complete packet with the bytes counted", async () => {
    const { client } = await connectedTcp({ tcp_capture: () => Array.from(packet.subarray(0, 40)) });
    await expect(client.captureBinaryDump(2000)).rejects.toThrow("Incomplete PROF-BIN response (40 bytes received).");
  });

  it("refuses a second capture and a command while one runs, sending nothing", async () => {
    const reply = deferred<number[]>();
    const { bridge, client } = await connectedTcp({ tcp_capture: () => reply.promise, tcp_target_command: () => [] });
    const first = client.captureBinaryDump(2000);
    await expect(client.captureBinaryDump(2000)).rejects.toThrow("A TCP capture is already in progress");
    await expect(client.executeCommand("prof-status")).rejects.toThrow("A TCP operation is already in progress");
    expect(bridge.calls.map((c) => c.cmd)).toEqual(["tcp_connect", "tcp_capture"]);
    reply.resolve(Array.from(packet));
    await expect(first).resolves.toEqual(packet);
  });

  it("passes a failed disconnect on", async () => {
    const { client } = await connectedTcp({
      tcp_disconnect: () => {
        throw "TCP connection state is poisoned";
      },
    });
    await expect(client.close()).rejects.toThrow("TCP connection state is poisoned");
  });
});

describe("SerialTargetClient", () => {
  it("needs a port, opens it and answers command replies as text", async () => {
    const replies: InvokeArgs[] = [];
    const bridge = createFakeBridge({
      serial_connect: () => null,
      serial_target_command: (args) => {
        replies.push(args as InvokeArgs);
        return [...new TextEncoder().encode("OK: profiler reset\n"), 0xff];
      },
    });
    const client = new SerialTargetClient(bridge);
    await expect(client.requestAndOpen(115200, "")).rejects.toThrow("Select a serial port before connecting.");
    expect(bridge.calls).toEqual([]);
    await client.requestAndOpen(115200, "/dev/ttyACM0");
    expect(bridge.calls.at(-1)).toEqual({
      cmd: "serial_connect",
      args: { portName: "/dev/ttyACM0", baudRate: 115200 },
    });
    expect(await client.executeCommand("prof-reset")).toBe("OK: profiler reset\n\ufffd");
    expect(replies).toEqual([{ command: "prof-reset" }]);
  });

  it("passes a failed connect on", async () => {
    const bridge = createFakeBridge({
      serial_connect: () => {
        throw "Cannot open /dev/ttyACM0: Device or resource busy (os error 16)";
      },
    });
    const client = new SerialTargetClient(bridge);
    await expect(client.requestAndOpen(9600, "/dev/ttyACM0")).rejects.toThrow("Device or resource busy");
  });
});
