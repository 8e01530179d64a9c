import { describe, expect, it } from "vitest";

import { parseTcpEndpoint } from "./endpoint.ts";

describe("parseTcpEndpoint", () => {
  it.each([
    [" TCP://127.0.0.1:0080 ", "127.0.0.1", 80],
    ["tcp:// localhost : 4567", "localhost", 4567],
    ["::1:4567", "::1", 4567],
    ["[::1]:19021", "[::1]", 19021],
    ["host:65535", "host", 65535],
  ])("accepts %j", (text, host, port) => {
    expect(parseTcpEndpoint(text)).toEqual({ ok: true, value: { host, port, endpoint: `${host}:${port}` } });
  });

  it.each([
    ["", "Enter a TCP endpoint (host:port) before connecting."],
    ["   ", "Enter a TCP endpoint (host:port) before connecting."],
    ["127.0.0.1:", 'Invalid TCP endpoint "127.0.0.1:". Expected host:port (e.g. 127.0.0.1:19021).'],
    [":4567", 'Invalid TCP endpoint ":4567". Expected host:port (e.g. 127.0.0.1:19021).'],
    ["localhost", 'Invalid TCP endpoint "localhost". Expected host:port (e.g. 127.0.0.1:19021).'],
    ["tcp://", 'Invalid TCP endpoint "tcp://". Expected host:port (e.g. 127.0.0.1:19021).'],
    ["my host:80", 'Invalid TCP host in "my host:80".'],
    ["host:8o", 'Invalid TCP port "8o" in "host:8o".'],
    ["host:+80", 'Invalid TCP port "+80" in "host:+80".'],
    ["host:70000", "TCP port 70000 must be between 1 and 65535."],
    ["host:000", "TCP port 000 must be between 1 and 65535."],
  ])("refuses %j", (text, error) => {
    expect(parseTcpEndpoint(text)).toEqual({ ok: false, error });
  });
});
