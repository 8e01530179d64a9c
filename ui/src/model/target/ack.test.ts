import { describe, expect, it } from "vitest";

import { checkTargetAck, kInvalidFrequencyText, kResetAckText, quoteReply } from "./ack.ts";

const status = (lines: string[], end = "\r\n"): string => lines.map((l) => l + end).join("");

describe("checkTargetAck", () => {
  it.each([
    [
      "CR LF lines",
      status(["Profiler Status:", "Enabled: YES", "Frequency: 168000000 Hz"]),
      "Target status: Enabled YES; 168.0 MHz (168,000,000 Hz).",
    ],
    [
      "LF lines, indented",
      status(["Profiler Status:", "  Enabled:NO", "  Frequency:   72000000 Hz"], "\n"),
      "Target status: Enabled NO; 72.0 MHz (72,000,000 Hz).",
    ],
    [
      "text around the block",
      "boot\nProfiler Status:\nEnabled: YES\nFrequency: 16500000 Hz\nrecords=3\n",
      "Target status: Enabled YES; 16.5 MHz (16,500,000 Hz).",
    ],
  ])("acknowledges a status reply: %s", (_name, reply, phrase) => {
    expect(checkTargetAck("prof-status", reply, "en-US")).toEqual({ ok: true, value: phrase });
  });

  it.each([
    ["frequency 0", status(["Profiler Status:", "Enabled: YES", "Frequency: 0 Hz"]), kInvalidFrequencyText],
    [
      "frequency beyond 2^53 - 1",
      status(["Profiler Status:", "Enabled: YES", "Frequency: 9007199254740992 Hz"]),
      kInvalidFrequencyText,
    ],
    ["empty reply", "", "Missing or invalid prof-status acknowledgement: (empty response)"],
    ["blank reply", " \r\n ", "Missing or invalid prof-status acknowledgement: (empty response)"],
    [
      "no line end after the frequency",
      "Profiler Status:\nEnabled: YES\nFrequency: 1 Hz",
      "Missing or invalid prof-status acknowledgement: Profiler Status:\nEnabled: YES\nFrequency: 1 Hz",
    ],
    [
      "lower case",
      "profiler status:\nenabled: yes\nfrequency: 1 Hz\n",
      "Missing or invalid prof-status acknowledgement: profiler status:\nenabled: yes\nfrequency: 1 Hz",
    ],
    [
      "the fake target's own line",
      "profiler running records=3\n",
      "Missing or invalid prof-status acknowledgement: profiler running records=3",
    ],
  ])("refuses a status reply: %s", (_name, reply, error) => {
    expect(checkTargetAck("prof-status", reply, "en-US")).toEqual({ ok: false, error });
  });

  it.each([
    ["LF", "OK: profiler reset\n", true],
    ["CR LF after another line", "boot\r\nOK: profiler reset\r\n", true],
    ["no line end", "OK: profiler reset", false],
    ["not at a line start", "xOK: profiler reset\n", false],
    ["another wording", "profiler reset ok\n", false],
  ])("reset reply %s: acknowledged %s", (_name, reply, acked) => {
    const got = checkTargetAck("prof-reset", reply);
    expect(got.ok).toBe(acked);
    if (got.ok) expect(got.value).toBe(kResetAckText);
    else expect(got.error).toBe(`Missing or invalid prof-reset acknowledgement: ${quoteReply(reply)}`);
  });

  it("cuts a long reply quoted in a refusal to 200 characters and an ellipsis", () => {
    const reply = "PROF" + "\u{1F600}".repeat(150) + "x".repeat(4 * 1024 * 1024);
    const got = checkTargetAck("prof-reset", reply);
    expect(got.ok).toBe(false);
    const quoted = (got as { error: string }).error.replace("Missing or invalid prof-reset acknowledgement: ", "");
    expect([...quoted]).toHaveLength(201);
    expect(quoted.endsWith("x…")).toBe(true);
    expect(quoted.startsWith("PROF\u{1F600}")).toBe(true);
    expect(quoteReply("y".repeat(200))).toBe("y".repeat(200));
  });
});
