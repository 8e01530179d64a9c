// Derived data, memoised by the identity of what it is derived from: a selector answers the same
// object until its inputs change, so views that read it re-render only then. (useAppState needs
// stable answers: a selector must never build a new object for unchanged inputs.)

import {
  breachedFunctions,
  evaluateBudgets,
  mayBreach,
  mergeBudgets,
  mergeBudgetsIntoDump,
} from "../model/analysis/budgets.ts";
import { memoByArgs, memoByRef, memoByRef2, memoByRef3 } from "../model/base/memo.ts";
import { exportFormats } from "../model/exports/export_formats.ts";
import type { ExportFormatId } from "../model/exports/export_formats.ts";
import { describeSnapshotIntegrity } from "../model/formats/prof_bin/integrity.ts";
import type { BudgetRow } from "../model/analysis/budgets.ts";
import type { TimelineScene } from "../model/analysis/timeline_index.ts";
import type { SpanSymbols, TaskNames } from "../model/analysis/timeline_spans.ts";
import type { MetricRecord, ParsedDump } from "../model/formats/records.ts";
import { DEMO_TASK_NAMES, demoSymbolMap } from "../model/session/demo.ts";
import type { SessionSource } from "../model/session/session_store.ts";
import type { SymbolMap } from "../model/symbols/symbol_map.ts";
import { verifyElfBuild } from "../model/symbols/elf_identity.ts";
import type { BuildVerification, ElfIdentity } from "../model/symbols/elf_identity.ts";
import type { StaticComparisonRow } from "../model/analysis/static_comparison.ts";
import { deriveStaticWcet } from "../model/analysis/static_wcet_results.ts";
import type { StaticWcetDerived, StaticWcetState } from "../model/analysis/static_wcet_results.ts";
import type { AppState } from "./state.ts";

// The merged records are memoised by record list, so that a new snapshot of unchanged records
// keeps the merged list too.
const mergedRecords = memoByRef2(mergeBudgets);
const withBudgets = memoByRef2((dump: ParsedDump | null, budgets: ReadonlyMap<string, number>) =>
  dump === null ? null : mergeBudgetsIntoDump(dump, budgets, mergedRecords),
);

/** The current snapshot as the views and exports see it: with the user's SLA budgets merged. */
export function selectViewSnapshot(s: AppState): ParsedDump | null {
  return withBudgets(s.session.currentDump, s.settings.budgets);
}

const selectedIn = memoByRef2((dump: ParsedDump | null, remembered: MetricRecord | null): MetricRecord | null => {
  if (!dump) return null;
  if (remembered) {
    const same = dump.records.find(
      (r) => r.fnAddress === remembered.fnAddress && r.callerSite === remembered.callerSite,
    );
    if (same) return same;
  }
  return dump.records[0] ?? null;
});

/** The selected record of the current snapshot (with budgets): the remembered one, else the first. */
export function selectSelectedRecord(s: AppState): MetricRecord | null {
  return selectedIn(selectViewSnapshot(s), s.view.selected);
}

type ExportRefusals = Readonly<Partial<Record<ExportFormatId, string>>>;

const kNoRefusals: ExportRefusals = {};

const refusalsOf = memoByRef((dump: ParsedDump | null): ExportRefusals => {
  if (!dump) return kNoRefusals;
  const refusals: Partial<Record<ExportFormatId, string>> = {};
  for (const format of exportFormats) {
    const reason = "refusal" in format ? format.refusal(dump) : null;
    if (reason !== null) refusals[format.id] = reason;
  }
  return refusals;
});

/** Why the current snapshot cannot be written, per format that checks it; computed once per snapshot. */
export function selectExportRefusals(s: AppState): ExportRefusals {
  return refusalsOf(s.session.currentDump);
}

export function selectExportRefusal(s: AppState, format: ExportFormatId): string | null {
  return selectExportRefusals(s)[format] ?? null;
}

/** The integrity note of a loaded snapshot (current or baseline), or null when it needs none. */
export function snapshotIntegrityNote(dump: ParsedDump | null): string | null {
  if (!dump) return null;
  const summary = describeSnapshotIntegrity(dump, dump.salvaged === true);
  return summary.needsWarning ? summary.message : null;
}

/** How many symbols name the current snapshot; 0 when none were applied to it. */
export function selectSymbolCount(s: AppState): number {
  return s.session.currentDump?.symbolInfo?.count ?? 0;
}

const kNoRows: readonly BudgetRow[] = [];

const budgetRowsOf = memoByRef3(
  (
    records: readonly MetricRecord[] | null,
    budgets: ReadonlyMap<string, number>,
    warnPercent: number,
  ): readonly BudgetRow[] => (records === null ? kNoRows : evaluateBudgets(records, budgets, warnPercent)),
);

/** One budget row per function name of the current snapshot, worst first. */
export function selectBudgetRows(s: AppState): readonly BudgetRow[] {
  return budgetRowsOf(s.session.currentDump?.records ?? null, s.settings.budgets, s.settings.warnPercent);
}

const kNoBreaches: readonly string[] = [];

const breachedOf = memoByRef((rows: readonly BudgetRow[]): readonly string[] => {
  const names = breachedFunctions(rows);
  return names.length === 0 ? kNoBreaches : names;
});

const mayBreachOf = memoByRef2(
  (records: readonly MetricRecord[] | null, budgets: ReadonlyMap<string, number>) =>
    records !== null && mayBreach(records, budgets),
);

/**
 * Names of the functions in breach of their budget, in row order. Without any budget the rows are
 * not built: the tabs and the ribbon read this for every snapshot, and the rows of 65,535 records
 * take WebKit well over 100 ms.
 */
export function selectBreachedFunctions(s: AppState): readonly string[] {
  if (!mayBreachOf(s.session.currentDump?.records ?? null, s.settings.budgets)) return kNoBreaches;
  return breachedOf(selectBudgetRows(s));
}

const buildOf = memoByRef((dump: ParsedDump | null) => verifyElfBuild(dump, dump?.symbolInfo?.identity ?? null));
const kSimulatorBuild = verifyElfBuild(null, null, true);

/** The build check of the current snapshot against the ELF whose symbols were applied to it. */
export function selectBuildVerification(s: AppState): BuildVerification {
  if (s.session.source === "DEMO") return kSimulatorBuild;
  return buildOf(s.session.currentDump);
}

/** What timeline spans are named with. */
export interface SpanNaming {
  symbols: SpanSymbols | null;
  taskNames: TaskNames | null;
}

const kDemoNaming: SpanNaming = { symbols: demoSymbolMap(), taskNames: DEMO_TASK_NAMES };

const namingOf = memoByRef2((source: SessionSource, loaded: SymbolMap | null): SpanNaming =>
  source === "DEMO" ? kDemoNaming : { symbols: loaded, taskNames: null },
);

/** The demo's own symbols and task names in the demo session, else the loaded symbols and no task names. */
export function selectSpanNaming(s: AppState): SpanNaming {
  return namingOf(s.session.source, s.symbols.loaded);
}

/**
 * The timeline of the session's stream: its scene once derived, kept under an older naming until the
 * new one is derived; null while the stream's first scene is being derived, or without a stream.
 */
export function selectTimelineScene(s: AppState): TimelineScene | null {
  const stream = s.session.streamData;
  return stream !== null && s.timeline.source?.stream === stream ? s.timeline.scene : null;
}

/** Whether the stored scene is the one of the current stream and naming. */
export function isTimelineCurrent(s: AppState): boolean {
  const source = s.timeline.source;
  if (source === null || source.stream !== s.session.streamData) return false;
  const naming = selectSpanNaming(s);
  return source.symbols === naming.symbols && source.taskNames === naming.taskNames;
}

const kNoRecords: readonly MetricRecord[] = [];

const staticWcetOf = memoByArgs(
  (state: StaticWcetState, dump: ParsedDump | null, elf: ElfIdentity | null, demo: boolean): StaticWcetDerived =>
    deriveStaticWcet(state, {
      records: demo || !dump ? kNoRecords : dump.records,
      measuredClockHz: dump?.header.frequency ?? 0,
      elf,
    }),
);

/**
 * The comparison of the loaded static estimates with the current snapshot (budgets applied; no
 * records in the demo session, whose measurements are excluded), checked against the ELF identity
 * recorded with the symbols applied to that snapshot.
 */
export function selectStaticWcet(s: AppState): StaticWcetDerived {
  const dump = selectViewSnapshot(s);
  const elf = s.session.currentDump?.symbolInfo?.identity ?? null;
  const demo = s.session.source === "DEMO";
  return staticWcetOf(s.staticWcet, dump, elf, demo);
}

/** The static comparison row of `record`'s function, or null without static estimates. */
export function selectStaticEstimateFor(s: AppState, record: MetricRecord | null): StaticComparisonRow | null {
  if (!record) return null;
  return selectStaticWcet(s).rows?.find((row) => row.functionName === record.functionName) ?? null;
}
