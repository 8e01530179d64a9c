import { describe, expect, it } from "vitest";

import { evaluateRegressionGate } from "./regression_gate.ts";
import { diffProfiles } from "./diff_rows.ts";
import { record } from "../testing/records.ts";

describe("evaluateRegressionGate", () => {
  const rise = (avgFrom: number, avgTo: number, maxFrom: number, maxTo: number) =>
    diffProfiles(
      [record({ fn: "f", avgCycles: avgFrom, maxCycles: maxFrom })],
      [record({ fn: "f", avgCycles: avgTo, maxCycles: maxTo })],
    );

  it.each([
    { name: "average up exactly T", rows: rise(100, 115, 100, 100), threshold: 15, want: [] },
    {
      name: "average just above T",
      rows: rise(1000, 1151, 100, 100),
      threshold: 15,
      want: [{ functionName: "f", metrics: ["avg +15.1%"] }],
    },
    { name: "maximum up exactly T", rows: rise(100, 100, 200, 230), threshold: 15, want: [] },
    {
      name: "both above T",
      rows: rise(100, 120, 200, 260),
      threshold: 15,
      want: [{ functionName: "f", metrics: ["avg +20.0%", "max +30.0%"] }],
    },
    { name: "threshold 200 with +150%", rows: rise(100, 250, 100, 100), threshold: 200, want: [] },
    {
      name: "threshold 1 with +1.5%",
      rows: rise(1000, 1015, 100, 100),
      threshold: 1,
      want: [{ functionName: "f", metrics: ["avg +1.5%"] }],
    },
    {
      name: "decimal threshold",
      rows: rise(1000, 1126, 100, 100),
      threshold: 12.5,
      want: [{ functionName: "f", metrics: ["avg +12.6%"] }],
    },
  ])("$name", ({ rows, threshold, want }) => {
    expect(evaluateRegressionGate(rows, threshold).gateViolations).toEqual(want);
  });

  it("never grades new or removed edges and sums the workload delta", () => {
    const rows = diffProfiles(
      [
        record({ fn: "gone", totalCycles: 10 }),
        record({ fn: "same", totalCycles: 5 }),
        record({ fn: "better", totalCycles: 100 }),
      ],
      [
        record({ fn: "same", totalCycles: 5 }),
        record({ fn: "better", totalCycles: 50 }),
        record({ fn: "huge", totalCycles: 1e9 }),
      ],
    );
    expect(evaluateRegressionGate(rows, 15)).toEqual({
      improved: 1,
      regressed: 0,
      unchanged: 1,
      added: 1,
      removed: 1,
      netDelta: 1e9 - 60,
      gateViolations: [],
    });
  });
});
