import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { linkedTransport } from "../model/target/transports.ts";
import type { TransportId } from "../model/target/transports.ts";
import { clearDemo, loadDemo } from "./demo.ts";
import { calls, connectTcp, harness } from "./capture_test_support.ts";
import {
  changeTransport,
  installTargetRuntime,
  kNoDesktopTargetText,
  kResetConfirmText,
  kTargetCommandRefusedText,
  refreshPortList,
  sendTargetCommand,
  toggleTargetConnection,
} from "./target.ts";

const bytes = (text: string): number[] => Array.from(new TextEncoder().encode(text));

describe("toggleTargetConnection", () => {
  it("connects over TCP to the normalised endpoint and disconnects again", async () => {
    const h = harness();
    h.ctx.store.setState((s) => ({
      ...s,
      target: { ...s.target, transport: "SEGGER_RTT", endpoint: " tcp://localhost:019021 " },
    }));
    await toggleTargetConnection(h.ctx);
    expect(h.bridge.calls[0]).toEqual({ cmd: "tcp_connect", args: { endpoint: "localhost:19021" } });
    expect(h.state().feedback.status).toBe(
      "Connected to SEGGER RTT / OpenOCD target on localhost:19021. Ready to capture.",
    );
    expect(h.state().target.connected).toBe(true);
    await toggleTargetConnection(h.ctx);
    expect(h.state().target.connected).toBe(false);
    expect(h.state().feedback.status).toBe("Target TCP/RTT connection closed.");
  });

  it("connects a serial port with its baud rate", async () => {
    const h = harness();
    h.ctx.store.setState((s) => ({ ...s, target: { ...s.target, portName: "/dev/ttyACM0", baudRate: 921600 } }));
    await toggleTargetConnection(h.ctx);
    expect(h.bridge.calls[0]).toEqual({ cmd: "serial_connect", args: { portName: "/dev/ttyACM0", baudRate: 921600 } });
    expect(h.state().feedback.status).toBe("Connected to target on /dev/ttyACM0 (921600 8N1). Ready to capture.");
  });

  it("reports a failed connect and stays disconnected", async () => {
    const h = harness({
      tcp_connect: () => {
        throw "Cannot connect to 127.0.0.1:4567: Connection refused (os error 111)";
      },
    });
    await connectTcp(h);
    expect(h.state().target.connected).toBe(false);
    expect(h.state().feedback.error).toMatchObject({
      title: "Target connection failed",
      detail: "Cannot connect to 127.0.0.1:4567: Connection refused (os error 111)",
    });
    expect(h.state().target.operation).toBeNull();
  });

  it("refuses an endpoint out of range before any command is sent and stays disconnected", async () => {
    const h = harness();
    h.ctx.store.setState((s) => ({ ...s, target: { ...s.target, transport: "TCP_SOCKET", endpoint: "host:70000" } }));
    await toggleTargetConnection(h.ctx);
    expect(h.bridge.calls).toEqual([]);
    expect(h.state().target.connected).toBe(false);
    expect(h.state().feedback.error?.detail).toBe("TCP port 70000 must be between 1 and 65535.");
  });

  it("clears connected and live when the disconnect fails, then reports it", async () => {
    const h = harness({
      tcp_disconnect: () => {
        throw "TCP connection state is poisoned";
      },
    });
    await connectTcp(h);
    h.ctx.store.setState((s) => ({ ...s, target: { ...s.target, live: true } }));
    const generation = h.state().target.captureGeneration;
    await toggleTargetConnection(h.ctx);
    expect(h.state().target).toMatchObject({ connected: false, live: false, captureGeneration: generation + 1 });
    expect(h.state().feedback.error).toMatchObject({
      title: "Target connection failed",
      detail: "TCP connection state is poisoned",
    });
  });

  // Loading or clearing the demo changes the transport shown while the link stays open: the
  // disconnect closes the link that is open, with that link's text.
  it.each([
    { name: "TCP, demo loaded", link: "TCP_SOCKET", steps: [loadDemo], closes: "tcp_disconnect" },
    {
      name: "TCP, demo loaded and cleared",
      link: "TCP_SOCKET",
      steps: [loadDemo, clearDemo],
      closes: "tcp_disconnect",
    },
    { name: "RTT, demo loaded", link: "SEGGER_RTT", steps: [loadDemo], closes: "tcp_disconnect" },
    { name: "serial, demo loaded", link: "UART_SERIAL", steps: [loadDemo], closes: "serial_disconnect" },
  ] as const)("disconnects the open link: $name", async ({ link, steps, closes }) => {
    const h = harness();
    h.ctx.store.setState((s) => ({ ...s, target: { ...s.target, transport: link, portName: "/dev/ttyACM0" } }));
    await toggleTargetConnection(h.ctx);
    for (const step of steps) await step(h.ctx);
    expect(h.state().target.connected).toBe(true);
    await toggleTargetConnection(h.ctx);
    expect(h.bridge.calls.map((c) => c.cmd).filter((cmd) => cmd.endsWith("_disconnect"))).toEqual([closes]);
    expect(h.state().target).toMatchObject({ connected: false, link: null });
    expect(h.state().feedback.status).toBe(linkedTransport(link).closed);
  });

  it("outside the desktop shell only explains", async () => {
    const h = harness({}, { isDesktopShell: false });
    await toggleTargetConnection(h.ctx);
    expect(h.state().feedback.status).toBe(kNoDesktopTargetText);
    expect(h.bridge.calls).toEqual([]);
  });

  it("refuses while another operation runs", async () => {
    const h = harness();
    h.ctx.store.setState((s) => ({ ...s, imports: { ...s.imports, pending: "Importing snapshot." } }));
    await toggleTargetConnection(h.ctx);
    expect(h.state().feedback.error?.title).toBe("Target operation not started");
    expect(h.bridge.calls).toEqual([]);
  });
});

describe("sendTargetCommand", () => {
  const status = "Profiler Status:\r\nEnabled: YES\r\nFrequency: 168000000 Hz\r\n";

  it("shows the acknowledged status", async () => {
    const h = harness({ tcp_target_command: () => bytes(status) });
    await connectTcp(h);
    await sendTargetCommand(h.ctx, "prof-status");
    expect(h.state().feedback.status).toMatch(/^Target status: Enabled YES; 168\.0 MHz \(168.000.000 Hz\)\.$/);
    expect(h.state().target.operation).toBeNull();
  });

  it.each([
    [false, 0],
    [true, 1],
  ])("sends a reset only after confirmation (confirmed %s)", async (confirm, sent) => {
    const h = harness({ tcp_target_command: () => bytes("OK: profiler reset\n") }, { confirm });
    await connectTcp(h);
    await sendTargetCommand(h.ctx, "prof-reset");
    expect(h.confirms).toEqual([kResetConfirmText]);
    expect(calls(h.bridge, "tcp_target_command")).toBe(sent);
  });

  it("reports a reply that is not an acknowledgement", async () => {
    const h = harness({ tcp_target_command: () => bytes("profiler reset ok\n") });
    await connectTcp(h);
    await sendTargetCommand(h.ctx, "prof-reset");
    expect(h.state().feedback.error).toMatchObject({
      title: "Target command failed",
      detail: "Missing or invalid prof-reset acknowledgement: profiler reset ok",
    });
    expect(h.state().target.connected).toBe(true);
  });

  it("treats a lost link as a lost target", async () => {
    const h = harness({
      tcp_target_command: () => {
        throw "TCP socket is not connected";
      },
    });
    await connectTcp(h);
    await sendTargetCommand(h.ctx, "prof-status");
    expect(h.state().feedback.error?.title).toBe("Target disconnected");
    expect(h.state().target.connected).toBe(false);
  });

  it("refuses while live, sending nothing", async () => {
    const h = harness({ tcp_target_command: () => bytes(status) });
    await connectTcp(h);
    h.ctx.store.setState((s) => ({ ...s, target: { ...s.target, live: true } }));
    await sendTargetCommand(h.ctx, "prof-status");
    expect(h.state().feedback.status).toBe(kTargetCommandRefusedText);
    expect(calls(h.bridge, "tcp_target_command")).toBe(0);
  });
});

describe("ports", () => {
  const listed = [
    { name: "/dev/ttyS0", label: "/dev/ttyS0" },
    { name: "/dev/ttyACM0", label: "/dev/ttyACM0 [ST-LINK] - STLink", probeType: "ST-LINK", vid: 0x0483, pid: 0x374b },
  ];

  it("lists the ports and picks the best probe", async () => {
    const h = harness({ serial_list_ports: () => listed });
    await refreshPortList(h.ctx);
    expect(h.state().target.ports.map((p) => p.name)).toEqual(["/dev/ttyS0", "/dev/ttyACM0"]);
    expect(h.state().target.portName).toBe("/dev/ttyACM0");
  });

  it.each([
    [true, "No serial ports found. Connect a target and refresh."],
    [false, "Ready · Connect target or load capture to begin"],
  ])("an empty list with report %s sets the status %j", async (report, status) => {
    const h = harness({ serial_list_ports: () => [] });
    await refreshPortList(h.ctx, report);
    expect(h.state().feedback.status).toBe(status);
  });

  it("reports a failed listing", async () => {
    const h = harness({
      serial_list_ports: () => {
        throw "Cannot enumerate serial ports: Permission denied (os error 13)";
      },
    });
    await refreshPortList(h.ctx, false);
    expect(h.state().feedback.error?.title).toBe("Serial port enumeration failed");
  });

  describe("at start", () => {
    beforeEach(() => {
      vi.useFakeTimers();
    });
    afterEach(() => {
      vi.useRealTimers();
    });

    it("lists the ports silently at start and when the transport becomes serial again", async () => {
      const h = harness({ serial_list_ports: () => listed });
      const stop = installTargetRuntime(h.ctx);
      await vi.advanceTimersByTimeAsync(0);
      expect(calls(h.bridge, "serial_list_ports")).toBe(1);
      expect(h.state().target.portName).toBe("/dev/ttyACM0");
      await changeTransport(h.ctx, "TCP_SOCKET");
      await changeTransport(h.ctx, "UART_SERIAL");
      await vi.advanceTimersByTimeAsync(0);
      expect(calls(h.bridge, "serial_list_ports")).toBe(2);
      stop();
    });

    it("never calls the back end outside the desktop shell", async () => {
      const h = harness({}, { isDesktopShell: false });
      const stop = installTargetRuntime(h.ctx);
      await vi.advanceTimersByTimeAsync(0);
      expect(h.bridge.calls).toEqual([]);
      stop();
    });
  });
});

describe("changeTransport", () => {
  it.each<[TransportId[], string, string]>([
    [["SEGGER_RTT", "TCP_SOCKET"], "127.0.0.1:4567", "127.0.0.1:4567"],
    [["SEGGER_RTT"], "127.0.0.1:4567", "127.0.0.1:19021"],
    [["SEGGER_RTT", "UART_SERIAL", "TCP_SOCKET"], "127.0.0.1:4567", "127.0.0.1:4567"],
    [["SEGGER_RTT", "TCP_SOCKET"], "10.1.1.1:9000", "10.1.1.1:9000"],
  ])("%j from %j leaves the endpoint %j", async (steps, start, want) => {
    const h = harness();
    h.ctx.store.setState((s) => ({ ...s, target: { ...s.target, endpoint: start } }));
    for (const t of steps) await changeTransport(h.ctx, t);
    expect(h.state().target.endpoint).toBe(want);
    expect(h.state().target.transport).toBe(steps.at(-1));
  });
});
