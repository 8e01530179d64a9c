import { describe, expect, it } from "vitest";

import { captureProgressPercent, endpointForTransport, linkedTransport, targetSummary } from "./transports.ts";
import type { TransportId } from "./transports.ts";

describe("endpointForTransport", () => {
  it.each<[TransportId, string, string]>([
    ["SEGGER_RTT", "127.0.0.1:4567", "127.0.0.1:19021"],
    ["SEGGER_RTT", "", "127.0.0.1:19021"],
    ["TCP_SOCKET", "127.0.0.1:19021", "127.0.0.1:4567"],
    ["TCP_SOCKET", "", "127.0.0.1:4567"],
    ["SEGGER_RTT", "10.0.0.2:2331", "10.0.0.2:2331"],
    ["TCP_SOCKET", "10.0.0.2:2331", "10.0.0.2:2331"],
    ["UART_SERIAL", "127.0.0.1:19021", "127.0.0.1:19021"],
  ])("%s with %j gives %j", (transport, text, want) => {
    expect(endpointForTransport(transport, text)).toBe(want);
  });
});

describe("targetSummary", () => {
  it.each<[TransportId, boolean, string, string, string]>([
    ["UART_SERIAL", true, "/dev/ttyACM0", "", "/dev/ttyACM0"],
    ["UART_SERIAL", true, "", "", "Serial connected"],
    ["SEGGER_RTT", true, "", " 127.0.0.1:19021 ", "127.0.0.1:19021"],
    ["SEGGER_RTT", true, "", " ", "RTT connected"],
    ["TCP_SOCKET", true, "", "", "TCP connected"],
    ["TCP_SOCKET", false, "", "127.0.0.1:4567", "Disconnected"],
    ["DEMO_RTOS", false, "", "", "Demo"],
    ["USB_CDC", false, "", "", "Unavailable"],
  ])("%s connected=%s", (transport, connected, port, endpoint, want) => {
    expect(targetSummary(transport, connected, port, endpoint)).toBe(want);
  });
});

describe("linkedTransport", () => {
  // A transport without a link is served by the serial one, as the page's serial client serves it.
  it.each<[TransportId, TransportId]>([
    ["UART_SERIAL", "UART_SERIAL"],
    ["SEGGER_RTT", "SEGGER_RTT"],
    ["TCP_SOCKET", "TCP_SOCKET"],
    ["DEMO_RTOS", "UART_SERIAL"],
    ["USB_CDC", "UART_SERIAL"],
  ])("%s is served by %s", (transport, served) => {
    expect(linkedTransport(transport).id).toBe(served);
  });
});

describe("captureProgressPercent", () => {
  it.each([
    [null, null],
    [{ received: 10, expected: null }, null],
    [{ received: 10, expected: 0 }, null],
    [{ received: 1, expected: 3 }, 33],
    [{ received: 3_145_812, expected: 3_145_812 }, 100],
    [{ received: 5000, expected: 20 }, 100],
  ])("%j gives %j", (progress, want) => {
    expect(captureProgressPercent(progress)).toBe(want);
  });
});
