import { describe, expect, it } from "vitest";

import { commonFrequency, sessionHex, signedCycles, signedPercent } from "./format.ts";

describe("comparison cell texts", () => {
  it.each([
    { value: 12.5, want: "+12.50%" },
    { value: -3.1, want: "-3.10%" },
    { value: 0, want: "+0.00%" },
  ])("percent $value", ({ value, want }) => {
    expect(signedPercent(value)).toBe(want);
  });

  it("writes deltas in cycles when the clocks differ", () => {
    expect(signedCycles(480, "us", commonFrequency(48_000_000, 64_000_000))).toBe("+480 c (time unavailable)");
    expect(signedCycles(-64, "us", commonFrequency(64_000_000, 64_000_000))).toBe("-1.00 µs");
  });

  it("writes session ids as eight upper-case digits", () => {
    expect(sessionHex(0x92c798b0)).toBe("0x92C798B0");
    expect(sessionHex(1)).toBe("0x00000001");
  });
});
