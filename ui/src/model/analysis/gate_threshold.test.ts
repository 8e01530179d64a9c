import { describe, expect, it } from "vitest";

import { gateThresholdFromInput } from "./gate_threshold.ts";

describe("gate threshold entry", () => {
  it.each([
    { text: "15", want: 15 },
    { text: "12.5", want: 12.5 },
    { text: "", want: 15 },
    { text: "0", want: 15 },
    { text: "abc", want: 15 },
    { text: "-5", want: 1 },
    { text: "0.5", want: 1 },
    { text: "500", want: 200 },
    { text: "Infinity", want: 15 },
  ])("'$text' sets $want", ({ text, want }) => {
    expect(gateThresholdFromInput(text)).toBe(want);
  });
});
