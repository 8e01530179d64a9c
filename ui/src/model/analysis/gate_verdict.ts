// The gate's verdict and its text: withheld while the comparison is blocked or not acknowledged,
// else failed with the violations or passed with the tally.

import type { GateTally } from "./regression_gate.ts";
import type { Assessment } from "./snapshot_comparison.ts";

export type GateOutcome = "passed" | "failed" | "withheld";

export interface GateVerdict {
  outcome: GateOutcome;
  /** The bold lead, ending in ":". */
  lead: string;
  detail: string;
}

export interface GateVerdictInput {
  assessment: Assessment;
  /** The user acknowledged the reasons for exactly the two snapshots shown. */
  acknowledged: boolean;
  tally: GateTally;
  threshold: number;
  sharedEdges: number;
}

export function gateVerdict({
  assessment,
  acknowledged,
  tally,
  threshold,
  sharedEdges,
}: GateVerdictInput): GateVerdict {
  const blocked = assessment.blockingReasons.length > 0;
  const needsAck = assessment.acknowledgementReasons.length > 0;
  if (blocked || (needsAck && !acknowledged)) {
    return {
      outcome: "withheld",
      lead: "REGRESSION GATE WITHHELD:",
      detail: blocked
        ? "Resolve the blocking compatibility/health issues before evaluating this comparison."
        : "Acknowledge the listed provenance/scope limitations before evaluating this comparison.",
    };
  }
  const t = String(threshold);
  if (tally.gateViolations.length > 0) {
    return {
      outcome: "failed",
      lead: `REGRESSION GATE FAILED (> +${t}% per-call Avg or Max):`,
      detail: tally.gateViolations.map((v) => `${v.functionName} (${v.metrics.join(", ")})`).join("; "),
    };
  }
  return {
    outcome: "passed",
    lead: needsAck ? "REGRESSION GATE PASSED WITH ACKNOWLEDGED LIMITATIONS:" : "REGRESSION GATE PASSED:",
    detail:
      `No per-call Avg or Max increase exceeds +${t}% across ${sharedEdges} matched edges ` +
      `(${tally.improved} improved, ${tally.regressed} regressed, ${tally.unchanged} unchanged; ` +
      `${tally.added} new and ${tally.removed} removed edges not graded)`,
  };
}

/** The verdict as one line: the lead, a blank, the detail. */
export function verdictText(verdict: GateVerdict): string {
  return `${verdict.lead} ${verdict.detail}`;
}
