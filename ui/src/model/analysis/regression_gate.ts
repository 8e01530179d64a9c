// The regression gate over the diff rows of a comparison: a pass / fail tally of the per-call
// average and observed maximum increases of the edges both snapshots share. Cumulative totals are
// reported as workload deltas and never decide the verdict.

import type { DiffRow } from "./diff_rows.ts";

export interface GateViolation {
  functionName: string;
  /** "avg +{x}%" and / or "max +{y}%", one decimal. */
  metrics: string[];
}

export interface GateTally {
  improved: number;
  regressed: number;
  unchanged: number;
  added: number;
  removed: number;
  /** Sum of the total-cycle deltas of all rows. */
  netDelta: number;
  gateViolations: GateViolation[];
}

/** Tally of the rows; a regressed edge violates when its average or maximum rises by more than T %. */
export function evaluateRegressionGate(rows: readonly DiffRow[], threshold: number): GateTally {
  const tally: GateTally = {
    improved: 0,
    regressed: 0,
    unchanged: 0,
    added: 0,
    removed: 0,
    netDelta: 0,
    gateViolations: [],
  };
  for (const row of rows) {
    tally.netDelta += row.deltaTotalCycles;
    switch (row.status) {
      case "IMPROVED":
        tally.improved++;
        break;
      case "UNCHANGED":
        tally.unchanged++;
        break;
      case "NEW":
        tally.added++;
        break;
      case "REMOVED":
        tally.removed++;
        break;
      case "REGRESSED": {
        tally.regressed++;
        const metrics: string[] = [];
        if (row.pctAvgCycles > threshold) metrics.push(`avg +${row.pctAvgCycles.toFixed(1)}%`);
        if (row.pctMaxCycles > threshold) metrics.push(`max +${row.pctMaxCycles.toFixed(1)}%`);
        if (metrics.length > 0) tally.gateViolations.push({ functionName: row.functionName, metrics });
        break;
      }
    }
  }
  return tally;
}
