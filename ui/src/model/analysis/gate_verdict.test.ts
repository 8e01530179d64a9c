import { describe, expect, it } from "vitest";

import { gateVerdict, verdictText } from "./gate_verdict.ts";
import { evaluateRegressionGate } from "./regression_gate.ts";
import { compareSnapshots } from "./snapshot_comparison.ts";
import type { Assessment } from "./snapshot_comparison.ts";
import { identifiedSnapshot, record } from "../testing/records.ts";

const records = [
  record({ fn: "main", fnAddress: 0x100 }),
  record({ fn: "init", fnAddress: 0x200, callerSite: 0x110, caller: "main+0x10" }),
];
const kSessionZero = "A capture has session ID 0, so its run provenance is not uniquely identified.";

describe("gateVerdict", () => {
  const none: Assessment = { blockingReasons: [], acknowledgementReasons: [] };
  const ackOnly: Assessment = { blockingReasons: [], acknowledgementReasons: [kSessionZero] };
  const blocked: Assessment = { blockingReasons: ["x"], acknowledgementReasons: [kSessionZero] };
  const clean = { improved: 1, regressed: 2, unchanged: 3, added: 4, removed: 5, netDelta: 0, gateViolations: [] };
  const failing = {
    ...clean,
    gateViolations: [
      { functionName: "f", metrics: ["avg +20.0%", "max +30.0%"] },
      { functionName: "g", metrics: ["max +16.0%"] },
    ],
  };
  const passedDetail =
    "No per-call Avg or Max increase exceeds +15% across 6 matched edges (1 improved, 2 regressed, 3 unchanged; 4 new and 5 removed edges not graded)";

  it.each([
    {
      name: "clean pass",
      assessment: none,
      acknowledged: false,
      tally: clean,
      want: `REGRESSION GATE PASSED: ${passedDetail}`,
    },
    {
      name: "acknowledged pass",
      assessment: ackOnly,
      acknowledged: true,
      tally: clean,
      want: `REGRESSION GATE PASSED WITH ACKNOWLEDGED LIMITATIONS: ${passedDetail}`,
    },
    {
      name: "unacknowledged",
      assessment: ackOnly,
      acknowledged: false,
      tally: failing,
      want: "REGRESSION GATE WITHHELD: Acknowledge the listed provenance/scope limitations before evaluating this comparison.",
    },
    {
      name: "blocked even when acknowledged",
      assessment: blocked,
      acknowledged: true,
      tally: clean,
      want: "REGRESSION GATE WITHHELD: Resolve the blocking compatibility/health issues before evaluating this comparison.",
    },
    {
      name: "failure",
      assessment: none,
      acknowledged: false,
      tally: failing,
      want: "REGRESSION GATE FAILED (> +15% per-call Avg or Max): f (avg +20.0%, max +30.0%); g (max +16.0%)",
    },
  ])("$name", ({ assessment, acknowledged, tally, want }) => {
    expect(verdictText(gateVerdict({ assessment, acknowledged, tally, threshold: 15, sharedEdges: 6 }))).toBe(want);
  });

  it("writes a decimal threshold as entered", () => {
    expect(
      gateVerdict({ assessment: none, acknowledged: false, tally: failing, threshold: 12.5, sharedEdges: 6 }).lead,
    ).toBe("REGRESSION GATE FAILED (> +12.5% per-call Avg or Max):");
  });

  it("passes a snapshot compared with itself with every edge unchanged", () => {
    const dump = identifiedSnapshot(records);
    const c = compareSnapshots(dump, dump);
    const tally = evaluateRegressionGate(c.rows, 15);
    expect(
      verdictText(
        gateVerdict({
          assessment: c.assessment,
          acknowledged: false,
          tally,
          threshold: 15,
          sharedEdges: c.sharedEdges,
        }),
      ),
    ).toBe(
      "REGRESSION GATE PASSED: No per-call Avg or Max increase exceeds +15% across 2 matched edges (0 improved, 0 regressed, 2 unchanged; 0 new and 0 removed edges not graded)",
    );
  });
});
