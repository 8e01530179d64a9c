import { describe, expect, it } from "vitest";

import { initialState } from "../../core/state.ts";
import type { AppState } from "../../core/state.ts";
import type { PortInfo } from "../../model/target/ports.ts";
import type { TransportId } from "../../model/target/transports.ts";
import { connectText, endpointHint, noPortsListed, probeHint, selectTransportSpec } from "./selectors.ts";

function state(target: Partial<AppState["target"]>): AppState {
  const s = initialState();
  return { ...s, target: { ...s.target, ...target } };
}

describe("the Target menu's link section", () => {
  it.each<[TransportId, "serial" | "tcp", string]>([
    ["UART_SERIAL", "serial", "Connect COM"],
    ["SEGGER_RTT", "tcp", "Connect RTT"],
    ["TCP_SOCKET", "tcp", "Connect TCP"],
  ])("%s: a %s section connected by %j", (transport, link, connect) => {
    const spec = selectTransportSpec(state({ transport }));
    if (spec.link === "none") throw new Error(`${transport} has no link`);
    expect(spec.link).toBe(link);
    expect(connectText(spec, false)).toBe(connect);
    expect(connectText(spec, true)).toBe("Disconnect");
  });

  it.each<[TransportId, string, string, string]>([
    [
      "SEGGER_RTT",
      "RTT TCP server (host:port)",
      "127.0.0.1:19021",
      "Default 127.0.0.1:19021 (JLinkGDBServer / JLinkRTTLogger / OpenOCD RTT server).",
    ],
    [
      "TCP_SOCKET",
      "Target TCP endpoint (host:port)",
      "127.0.0.1:4567",
      "Default 127.0.0.1:4567 (talmerin / Renode / QEMU).",
    ],
  ])("%s: the endpoint field", (transport, label, placeholder, hint) => {
    const spec = selectTransportSpec(state({ transport }));
    if (spec.link !== "tcp") throw new Error(`${transport} is no TCP transport`);
    expect([spec.endpointLabel, spec.defaultEndpoint, endpointHint(spec)]).toEqual([label, placeholder, hint]);
  });

  it.each<[TransportId, string | null]>([
    ["DEMO_RTOS", "Simulator only. Select Serial, RTT, or TCP to capture hardware."],
    ["USB_CDC", null],
  ])("%s: no link, and the note %j", (transport, note) => {
    const spec = selectTransportSpec(state({ transport }));
    expect(spec.link === "none" ? spec.note : "a link").toBe(note);
  });
});

describe("the detected probe", () => {
  const stLink: PortInfo = { name: "/dev/ttyACM0", label: "/dev/ttyACM0", vid: 0x0483, pid: 0x374b };
  it.each<[string, PortInfo | null, boolean, ReturnType<typeof probeHint>]>([
    [
      "ids and serial number",
      { ...stLink, serialNumber: "0669FF" },
      true,
      { type: "ST-LINK", details: " (0483:374B) · SN 0669FF" },
    ],
    ["ids alone", stLink, true, { type: "ST-LINK", details: " (0483:374B)" }],
    [
      "a serial number without ids",
      { name: "/dev/ttyUSB0", label: "/dev/ttyUSB0 usb", serialNumber: "A1" },
      true,
      { type: "USB-UART", details: " · SN A1" },
    ],
    [
      "a type from the label alone",
      { name: "/dev/ttyACM1", label: "SEGGER J-Link" },
      true,
      { type: "J-LINK", details: "" },
    ],
    ["a port with no probe", { name: "/dev/ttyS0", label: "/dev/ttyS0" }, true, null],
    ["no port chosen", null, true, null],
    ["the browser preview", stLink, false, null],
  ])("%s", (_name, port, isDesktopShell, expected) => {
    expect(probeHint(port, isDesktopShell)).toEqual(expected);
  });
});

describe("the note that no serial port is listed", () => {
  const port: PortInfo = { name: "/dev/ttyS0", label: "/dev/ttyS0" };
  it.each<[string, Partial<AppState["target"]>, boolean, boolean]>([
    ["an empty list in the desktop shell", {}, true, true],
    ["a listed port", { ports: [port] }, true, false],
    ["an open link", { connected: true }, true, false],
    ["an operation under way", { operation: "Refreshing serial ports." }, true, false],
    ["the browser preview", {}, false, false],
  ])("%s", (_name, target, isDesktopShell, expected) => {
    expect(noPortsListed(state(target), isDesktopShell)).toBe(expected);
  });
});
