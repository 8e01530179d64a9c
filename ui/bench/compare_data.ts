// Generated profiles for the comparison and call tree measurements: `n` functions, each with one
// caller edge to a function listed before it (a random tree), call sites at the caller's own address
// so any symbol file names them exactly; and the dense graph where every function calls every other.

import { extMetadata, record, snapshot } from "../src/model/testing/records.ts";
import type { MetricRecord, ParsedDump } from "../src/model/formats/records.ts";

export const kBase = 0x08010000;

export function fnAddress(i: number): number {
  return kBase + i * 8;
}

/** A run of `n` edges; `drift` scales every average (the current run is the baseline drifted). */
export function treeProfile(n: number, seed: number, drift = 0): ParsedDump {
  let x = 12345;
  const rand = () => (x = (Math.imul(x, 1103515245) + 12345) >>> 0) / 4294967296;
  const records: MetricRecord[] = [];
  for (let i = 0; i < n; i++) {
    const caller = i < 8 ? 0 : fnAddress(Math.floor(rand() * i));
    const calls = 1 + Math.floor(rand() * 500);
    const avg = 20 + Math.floor(rand() * 4000);
    const jitter = 1 + drift * (rand() - 0.4);
    const current = Math.max(1, Math.round(avg * jitter));
    records.push(
      record({
        fnAddress: fnAddress(i),
        callerSite: caller,
        callCount: calls,
        avgCycles: current,
        totalCycles: current * calls,
        maxCycles: current * 2,
      }),
    );
  }
  return snapshot(records, { frequency: 64_000_000, sessionId: seed, extMetadata: extMetadata() });
}

/** Symbols f0 … f{n-1} at the functions' addresses, as a JSON symbol list. */
export function treeSymbols(n: number): string {
  return JSON.stringify(Array.from({ length: n }, (_, i) => ({ name: `f${i}`, address: fnAddress(i) })));
}

/** Every one of `n` functions calls every other: the complete tree repeats callees everywhere. */
export function denseGraph(n: number): MetricRecord[] {
  const records: MetricRecord[] = [record({ fn: "f0", fnAddress: fnAddress(0), totalCycles: 10 })];
  for (let callee = 1; callee < n; callee++) {
    for (let caller = 0; caller < n; caller++) {
      if (caller === callee) continue;
      records.push(
        record({
          fn: `f${callee}`,
          fnAddress: fnAddress(callee),
          callerSite: fnAddress(caller),
          caller: `f${caller}`,
          totalCycles: 10 + callee,
        }),
      );
    }
  }
  return records;
}
