import { describe, expect, it } from "vitest";

import { initialState } from "../../core/state.ts";
import type { AppState } from "../../core/state.ts";
import { captureHint, pillText, statusAnnounced } from "./selectors.ts";

interface Situation {
  connected?: boolean;
  live?: boolean;
  operation?: string | null;
  importing?: boolean;
}

function state({ connected = false, live = false, operation = null, importing = false }: Situation): AppState {
  const s = initialState();
  return {
    ...s,
    target: { ...s.target, transport: "TCP_SOCKET", connected, live, operation },
    imports: { ...s.imports, pending: importing ? "snapshot" : null },
  };
}

describe("the state pill", () => {
  it.each([
    ["an operation outranks live capture", { connected: true, live: true, operation: "Connecting" }, "BUSY"],
    ["live capture outranks the link", { connected: true, live: true }, "CAPTURING"],
    ["a link alone", { connected: true }, "CONNECTED"],
    ["nothing", {}, "READY"],
    ["a file import alone is no target operation", { importing: true }, "READY"],
  ] as const)("%s", (_name, situation, expected) => {
    expect(pillText(state(situation))).toBe(expected);
  });
});

describe("the capture hint", () => {
  it.each([
    ["no link", {}, "Connect a target to enable hardware capture."],
    ["no link while importing", { importing: true }, "Connect a target to enable hardware capture."],
    ["live capture", { connected: true, live: true }, "Stop live capture before taking a snapshot."],
    [
      "live capture while a file imports: the operation first",
      { connected: true, live: true, importing: true },
      "Wait for the current operation to finish.",
    ],
    ["a target operation", { connected: true, operation: "Sending" }, "Wait for the current operation to finish."],
    ["a file import", { connected: true, importing: true }, "Wait for the current operation to finish."],
    ["ready to capture", { connected: true }, null],
  ] as const)("%s", (_name, situation, expected) => {
    expect(captureHint(state(situation), true)).toBe(expected);
  });

  it("asks for the desktop app before anything else", () => {
    expect(captureHint(state({ connected: true, live: true }), false)).toBe(
      "Hardware capture requires the desktop app.",
    );
  });
});

describe("whether the status line is announced", () => {
  const report = "Live hardware poll: 180 bytes, 3 records. CRC-32 VALID at 10:00:00";
  it.each([
    ["a poll's report while live capture runs", true, report, report, false],
    ["another status after the poll's report", true, "Exported telemetry.csv", report, true],
    ["the poll's report once live capture stopped", false, report, report, true],
    ["live capture before its first poll", true, "Connected to TCP socket target on 127.0.0.1:4567.", null, true],
  ] as const)("%s", (_name, live, status, livePollStatus, expected) => {
    const s = state({ connected: true, live });
    expect(statusAnnounced({ ...s, feedback: { ...s.feedback, status, livePollStatus } })).toBe(expected);
  });
});
