import { describe, expect, it } from "vitest";

import { conceptHelpPosition } from "./concept_help.ts";

describe("conceptHelpPosition", () => {
  it.each([
    {
      name: "room to the right",
      trigger: { left: 100, bottom: 40 },
      width: 1200,
      want: { top: 44, left: 100, width: 320 },
    },
    // Near the right edge of a narrow window the tooltip moves left to stay 8 px inside.
    {
      name: "right edge of a narrow window",
      trigger: { left: 380, bottom: 10 },
      width: 400,
      want: { top: 14, left: 92, width: 300 },
    },
    {
      name: "never past the left edge",
      trigger: { left: 2, bottom: 0 },
      width: 20,
      want: { top: 4, left: 8, width: 15 },
    },
  ])("$name", ({ trigger, width, want }) => {
    const got = conceptHelpPosition(trigger, width);
    expect(got).toEqual(want);
    if (width > 40) expect(got.left + got.width).toBeLessThanOrEqual(width - 8);
  });
});
