// The static WCET comparison derived from the loaded inputs and the current snapshot, shared by the
// "wcet" view, the function inspector and the reports.

import { selectViewSnapshot } from "../../core/selectors.ts";
import type { AppState } from "../../core/state.ts";
import type { StaticComparisonRow } from "../../model/analysis/static_comparison.ts";
import { deriveStaticWcet } from "../../model/analysis/static_wcet_results.ts";
import type { StaticWcetDerived, StaticWcetState } from "../../model/analysis/static_wcet_results.ts";
import type { MetricRecord, ParsedDump } from "../../model/formats/records.ts";
import type { ElfIdentity } from "../../model/symbols/elf_identity.ts";

const kNoRecords: readonly MetricRecord[] = [];

let last: {
  inputs: [StaticWcetState, ParsedDump | null, ElfIdentity | null, boolean];
  result: StaticWcetDerived;
} | null = null;

/**
 * The comparison of the loaded static estimates with the current snapshot (budgets applied; no
 * records in the demo session, whose measurements are excluded), checked against the ELF identity
 * recorded with the symbols applied to that snapshot.
 */
export function selectStaticWcet(s: AppState): StaticWcetDerived {
  const dump = selectViewSnapshot(s);
  const current = s.session.currentDump;
  const elf = current ? (s.annotations.symbolInfo.get(current)?.identity ?? null) : null;
  const demo = s.session.source === "DEMO";
  const inputs: [StaticWcetState, ParsedDump | null, ElfIdentity | null, boolean] = [s.staticWcet, dump, elf, demo];
  if (last && inputs.every((v, i) => Object.is(v, last?.inputs[i]))) return last.result;
  const result = deriveStaticWcet(s.staticWcet, {
    records: demo || !dump ? kNoRecords : dump.records,
    measuredClockHz: dump?.header.frequency ?? 0,
    elf,
  });
  last = { inputs, result };
  return result;
}

/** The static comparison row of `record`'s function, or null without static estimates. */
export function selectStaticEstimateFor(s: AppState, record: MetricRecord | null): StaticComparisonRow | null {
  if (!record) return null;
  return selectStaticWcet(s).rows?.find((row) => row.functionName === record.functionName) ?? null;
}
