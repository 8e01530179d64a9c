import { describe, expect, it } from "vitest";

import { failureText, isTargetDisconnectError } from "./lost_target.ts";

// Every failure text the back end's links and the page's clients produce, with the operating
// system's part filled in as it reads on Linux.
const lost = [
  "Cannot clear serial input: Input/output error (os error 5)",
  "Cannot clear TCP input: Connection reset by peer (os error 104)",
  "Cannot clear TCP input: Bad file descriptor (os error 9)",
  "Cannot send prof-dump: Broken pipe (os error 32)",
  "Cannot send prof-status: Input/output error (os error 5)",
  "Cannot send prof-reset: failed to write whole buffer",
  "Serial capture read failed: Input/output error (os error 5)",
  "TCP capture read failed: Connection reset by peer (os error 104)",
  "Serial device closed during capture",
  "TCP target closed connection",
  "TCP target closed connection during capture",
  "Serial port is not connected",
  "TCP socket is not connected",
  "Serial port is not open",
  "TCP socket is not open",
  // Raised by the platform, never by the back end.
  "USB device has been disconnected",
  "Device removed",
  "NetworkError when attempting to fetch resource.",
];

const notLost = [
  "No telemetry response received from TCP target",
  "No telemetry response received from target",
  "TCP capture timeout must be between 100 and 10000 ms",
  "Serial capture timeout must be between 100 and 10000 ms",
  "TCP capture exceeds 4 MiB",
  "Serial capture exceeds 4 MiB",
  "Unsupported target command",
  "TCP connection state is poisoned",
  "Serial connection state is poisoned",
  "TCP worker failed: unknown failure",
  "Serial worker failed: unknown failure",
  "Disconnect the current TCP target before connecting",
  "Disconnect the current serial port before connecting",
  "A TCP endpoint (host:port) is required",
  "A serial port and nonzero baud rate are required",
  "Invalid TCP endpoint '127.0.0.1': expected host:port",
  "Invalid TCP endpoint ':4567': host is empty",
  "Invalid TCP port '70000' in 'host:70000'",
  "TCP port must be between 1 and 65535",
  "Cannot resolve '[::1]:4567': Name or service not known",
  "No socket address resolved for 'example'",
  "Cannot connect to 127.0.0.1:9: Connection refused (os error 111)",
  "Cannot configure TCP read timeout: Bad file descriptor (os error 9)",
  "Cannot configure TCP write timeout: Bad file descriptor (os error 9)",
  "TCP endpoint 127.0.0.1:4567 closed the connection immediately",
  "Cannot open /dev/ttyACM0: Device or resource busy (os error 16)",
  "Cannot enumerate serial ports: Permission denied (os error 13)",
  "Serial enumeration worker failed: unknown failure",
  "A TCP capture is already in progress",
  "A serial operation is already in progress",
  "Incomplete PROF-BIN response (12 bytes received).",
  "Select a serial port before connecting.",
  // The phrases only count at a word start.
  "xtcp capture read failed",
  "Cannot send status: oops",
];

describe("isTargetDisconnectError", () => {
  it.each(lost)("recognises %j as a lost target, as text and as an error object", (text) => {
    expect(isTargetDisconnectError(text)).toBe(true);
    expect(isTargetDisconnectError(new Error(text))).toBe(true);
    expect(isTargetDisconnectError(text.toUpperCase())).toBe(true);
  });

  it.each(notLost)("does not take %j for a lost target", (text) => {
    expect(isTargetDisconnectError(text)).toBe(false);
    expect(isTargetDisconnectError(new Error(text))).toBe(false);
  });

  it("tests an error's name too", () => {
    const e = new Error("fetch failed");
    e.name = "NetworkError";
    expect(isTargetDisconnectError(e)).toBe(true);
    expect(failureText(e)).toBe("fetch failed");
  });
});
