// A new snapshot of the same target shares what did not change with the one shown: records equal in
// every member keep the shown objects, and when every record is unchanged the shown record list
// itself is kept. Views and selectors memoise by identity (the metrics index and its sort orders by
// record list, rows by record), so a live poll that brings the same records recomputes nothing for
// them. Records are plain data (numbers, texts, arrays and objects of them).

import type { MetricRecord, ParsedDump } from "../formats/records.ts";

/** Structural equality of plain data. */
function sameData(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== "object" || typeof b !== "object" || a === null || b === null) return false;
  if (Array.isArray(a)) {
    if (!Array.isArray(b) || a.length !== b.length) return false;
    for (let i = 0; i < a.length; i++) if (!sameData(a[i], b[i])) return false;
    return true;
  }
  if (Array.isArray(b)) return false;
  const x = a as Record<string, unknown>;
  const y = b as Record<string, unknown>;
  let keys = 0;
  for (const key in x) {
    if (!Object.hasOwn(x, key)) continue;
    if (!Object.hasOwn(y, key) || !sameData(x[key], y[key])) return false;
    keys++;
  }
  for (const key in y) if (Object.hasOwn(y, key)) keys--;
  return keys === 0;
}

function sameBuckets(a: readonly number[], b: readonly number[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

/**
 * Whether two records hold the same values: every member of MetricRecord, named one by one (a
 * generic walk over the keys costs WebKit several times as much over 65,535 records). A member that
 * is absent and one that is undefined count as the same.
 */
export function sameRecord(a: MetricRecord, b: MetricRecord): boolean {
  return (
    a.callCount === b.callCount &&
    a.totalCycles === b.totalCycles &&
    a.maxCycles === b.maxCycles &&
    a.minCycles === b.minCycles &&
    a.fnAddress === b.fnAddress &&
    a.callerSite === b.callerSite &&
    a.avgCycles === b.avgCycles &&
    a.jitterCycles === b.jitterCycles &&
    a.stddevCycles === b.stddevCycles &&
    a.p50Cycles === b.p50Cycles &&
    a.p99Cycles === b.p99Cycles &&
    a.functionName === b.functionName &&
    a.callerName === b.callerName &&
    a.sourceLocation === b.sourceLocation &&
    sameBuckets(a.buckets, b.buckets) &&
    a.demangledName === b.demangledName &&
    a.callerSourceLocation === b.callerSourceLocation &&
    a.budgetCycles === b.budgetCycles &&
    a.slaBreaches === b.slaBreaches &&
    sameData(a.callerInlineFrames, b.callerInlineFrames)
  );
}

/**
 * `next` with the records of `previous` that it holds unchanged (by position), or `next` itself;
 * every other member is `next`'s, the page's facts about it (symbols applied, salvage mode) too.
 */
export function shareUnchangedRecords(previous: ParsedDump | null, next: ParsedDump): ParsedDump {
  if (previous === null || previous === next) return next;
  const before = previous.records;
  const after = next.records;
  let shared: MetricRecord[] | null = null;
  let all = before.length === after.length;
  for (let i = 0; i < after.length; i++) {
    const old = before[i];
    const record = after[i] as MetricRecord;
    if (old !== undefined && old !== record && sameRecord(old, record)) {
      shared ??= after.slice();
      shared[i] = old;
    } else if (old !== record) {
      all = false;
    }
  }
  if (all) return { ...next, records: before };
  return shared === null ? next : { ...next, records: shared };
}
