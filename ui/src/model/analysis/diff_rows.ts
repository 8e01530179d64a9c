// Edge-by-edge comparison of a baseline and a current snapshot. Edges match by function and caller
// name; each pair is classified by its per-call average and observed maximum only (thresholds belong
// to the regression gate).
//
// Every record takes part: when a key occurs more than once in one list, the second and later
// occurrences get a key made unique with their addresses, so no edge is dropped from the comparison
// or the gate.

import type { MetricRecord } from "../formats/records.ts";

export type DiffStatus = "NEW" | "REMOVED" | "REGRESSED" | "IMPROVED" | "UNCHANGED";

export interface DiffRow {
  /** "{functionName}::{callerName}", with an address suffix for repeated keys. */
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

function hex8(value: number): string {
  return "0x" + (value >>> 0).toString(16).toUpperCase().padStart(8, "0");
}

/** delta / base × 100 for a positive base; else 100 when something appeared, else 0. */
export function changePercent(base: number, curr: number): number {
  if (base > 0) return ((curr - base) / base) * 100;
  return curr > 0 ? 100 : 0;
}

/**
 * Keys of `records` in order: "{functionName}::{callerName}", and for a key already taken in this
 * list "{functionName}::{callerName}@{fnAddress}/{callerSite}", with "#{n}" added while that too is
 * taken. Repeated edges with the same addresses therefore pair up across two lists in order.
 */
export function uniqueEdgeKeys(records: readonly MetricRecord[]): Map<string, MetricRecord> {
  const byKey = new Map<string, MetricRecord>();
  for (const r of records) {
    let key = `${r.functionName}::${r.callerName}`;
    if (byKey.has(key)) {
      const qualified = `${key}@${hex8(r.fnAddress)}/${hex8(r.callerSite)}`;
      key = qualified;
      for (let n = 2; byKey.has(key); n++) key = `${qualified}#${n}`;
    }
    byKey.set(key, r);
  }
  return byKey;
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
  const base = uniqueEdgeKeys(baseline);
  const curr = uniqueEdgeKeys(current);
  const rows: DiffRow[] = [];
  for (const [key, record] of base) rows.push(rowOf(key, record, curr.get(key)));
  for (const [key, record] of curr) if (!base.has(key)) rows.push(rowOf(key, undefined, record));
  return rows.sort((a, b) => Math.abs(b.deltaTotalCycles) - Math.abs(a.deltaTotalCycles));
}
