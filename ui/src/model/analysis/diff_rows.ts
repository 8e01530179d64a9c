// Edge-by-edge comparison of a baseline and a current snapshot. Edges match by function and caller
// name; each pair is classified by its per-call average and observed maximum only (thresholds belong
// to the regression gate).
//
// Every record takes part: when a pair occurs more than once in one list, the second and later
// occurrences get a key made unique with their addresses, so no edge is dropped from the comparison
// or the gate.

import { sortByKeyDescending } from "../base/sort.ts";
import { hex8 } from "../formats/prof_bin/reader.ts";
import type { MetricRecord } from "../formats/records.ts";

export type DiffStatus = "NEW" | "REMOVED" | "REGRESSED" | "IMPROVED" | "UNCHANGED";

export interface DiffRow {
  /**
   * Unique per row, built from the pair: "{length of functionName}:{functionName}::{callerName}", so
   * ("ns::f", "g") and ("ns", "f::g") stay apart; for a repeated pair "@{fnAddress}/{callerSite}",
   * "#{n}" while that too repeats, ":" and the pair's key.
   */
  key: string;
  fnAddress: number;
  callerSite: number;
  functionName: string;
  callerName: string;
  status: DiffStatus;
  baseCalls: number;
  currCalls: number;
  deltaCalls: number;
  baseTotalCycles: number;
  currTotalCycles: number;
  deltaTotalCycles: number;
  pctTotalCycles: number;
  baseAvgCycles: number;
  currAvgCycles: number;
  deltaAvgCycles: number;
  pctAvgCycles: number;
  baseMaxCycles: number;
  currMaxCycles: number;
  deltaMaxCycles: number;
  pctMaxCycles: number;
}

/** delta / base × 100 for a positive base; else 100 when something appeared, else 0. */
export function changePercent(base: number, curr: number): number {
  if (base > 0) return ((curr - base) / base) * 100;
  return curr > 0 ? 100 : 0;
}

// The length prefix makes the text tell the pair apart however the names split; a qualified key
// starts with "@" and a pair key with a digit, so neither kind can equal the other.
function pairKey(r: MetricRecord): string {
  return `${r.functionName.length}:${r.functionName}::${r.callerName}`;
}

/**
 * The records of one list by (function name, caller name); a pair already taken in this list is
 * keyed by its addresses and names, with a count n = 2, 3, ... added while that too is taken.
 * Repeated edges with the same addresses therefore pair up across two lists in order.
 */
class EdgeIndex {
  // First occurrences by function name, then caller name, using the records' own strings as keys
  // (no combined key text is built and hashed per lookup). Most functions have one caller, so the
  // value is that record itself until a second caller needs a map.
  private readonly first = new Map<string, MetricRecord | Map<string, MetricRecord>>();
  /** Qualified keys of the second and later occurrences, by position (rare). */
  private readonly qualified = new Map<number, string>();
  private readonly repeated = new Map<string, MetricRecord>();

  constructor(readonly records: readonly MetricRecord[]) {
    records.forEach((r, i) => {
      if (this.add(r)) return;
      const at = `@${hex8(r.fnAddress)}/${hex8(r.callerSite)}`;
      const pair = pairKey(r);
      let key = `${at}:${pair}`;
      for (let n = 2; this.repeated.has(key); n++) key = `${at}#${n}:${pair}`;
      this.repeated.set(key, r);
      this.qualified.set(i, key);
    });
  }

  /** Files `r` as the first occurrence of its key; false when the key is taken. */
  private add(r: MetricRecord): boolean {
    const known = this.first.get(r.functionName);
    if (known === undefined) {
      this.first.set(r.functionName, r);
      return true;
    }
    if (!(known instanceof Map)) {
      if (known.callerName === r.callerName) return false;
      this.first.set(
        r.functionName,
        new Map([
          [known.callerName, known],
          [r.callerName, r],
        ]),
      );
      return true;
    }
    if (known.has(r.callerName)) return false;
    known.set(r.callerName, r);
    return true;
  }

  keyAt(index: number): string {
    const r = this.records[index] as MetricRecord;
    return (this.qualified.size > 0 ? this.qualified.get(index) : undefined) ?? pairKey(r);
  }

  /** This list's record under the key that `other` gives its record at `index`. */
  match(other: EdgeIndex, index: number): MetricRecord | undefined {
    const qualified = other.qualified.size > 0 ? other.qualified.get(index) : undefined;
    if (qualified !== undefined) return this.repeated.get(qualified);
    const r = other.records[index] as MetricRecord;
    const known = this.first.get(r.functionName);
    if (known === undefined || !(known instanceof Map)) return known?.callerName === r.callerName ? known : undefined;
    return known.get(r.callerName);
  }
}

function rowOf(key: string, base: MetricRecord | undefined, curr: MetricRecord | undefined): DiffRow {
  const named = curr ?? base;
  const baseCalls = base?.callCount ?? 0;
  const currCalls = curr?.callCount ?? 0;
  const baseTotal = base?.totalCycles ?? 0;
  const currTotal = curr?.totalCycles ?? 0;
  const baseAvg = base?.avgCycles ?? 0;
  const currAvg = curr?.avgCycles ?? 0;
  const baseMax = base?.maxCycles ?? 0;
  const currMax = curr?.maxCycles ?? 0;
  const deltaAvg = currAvg - baseAvg;
  const deltaMax = currMax - baseMax;
  let status: DiffStatus;
  if (!base) status = "NEW";
  else if (!curr) status = "REMOVED";
  else if (deltaAvg > 0 || deltaMax > 0) status = "REGRESSED";
  else if (deltaAvg < 0 || deltaMax < 0) status = "IMPROVED";
  else status = "UNCHANGED";
  return {
    key,
    fnAddress: named?.fnAddress ?? 0,
    callerSite: named?.callerSite ?? 0,
    functionName: named?.functionName ?? "unknown",
    callerName: named?.callerName ?? "<root>",
    status,
    baseCalls,
    currCalls,
    deltaCalls: currCalls - baseCalls,
    baseTotalCycles: baseTotal,
    currTotalCycles: currTotal,
    deltaTotalCycles: currTotal - baseTotal,
    pctTotalCycles: changePercent(baseTotal, currTotal),
    baseAvgCycles: baseAvg,
    currAvgCycles: currAvg,
    deltaAvgCycles: deltaAvg,
    pctAvgCycles: changePercent(baseAvg, currAvg),
    baseMaxCycles: baseMax,
    currMaxCycles: currMax,
    deltaMaxCycles: deltaMax,
    pctMaxCycles: changePercent(baseMax, currMax),
  };
}

/**
 * One row per edge of either list: the baseline's keys in order, then the keys only the current list
 * has; sorted by the size of the total-cycle change, largest first (stable).
 */
export function diffProfiles(baseline: readonly MetricRecord[], current: readonly MetricRecord[]): DiffRow[] {
  const base = new EdgeIndex(baseline);
  const curr = new EdgeIndex(current);
  const rows: DiffRow[] = [];
  for (let i = 0; i < baseline.length; i++) rows.push(rowOf(base.keyAt(i), baseline[i], curr.match(base, i)));
  for (let i = 0; i < current.length; i++) {
    if (!base.match(curr, i)) rows.push(rowOf(curr.keyAt(i), undefined, current[i]));
  }
  return sortByKeyDescending(rows, (row) => Math.abs(row.deltaTotalCycles));
}
