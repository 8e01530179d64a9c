// The palette's entries: every registered action offered in the palette (titles and disabled
// reasons read from the registry for the current state), then one entry per caller edge of the
// current snapshot. The edge entries are built once per snapshot object.

import type { ActionGroup, ActionSpec } from "../../core/actions.ts";
import type { AppState } from "../../core/state.ts";
import type { MetricRecord, ParsedDump } from "../../model/formats/records.ts";
import type { PaletteMatchable } from "../../model/text/palette.ts";

export interface ActionEntry extends PaletteMatchable {
  readonly kind: "action";
  readonly id: string;
  readonly group: ActionGroup;
  readonly disabledReason: string | null;
}

export interface FunctionEntry extends PaletteMatchable {
  readonly kind: "function";
  readonly id: string;
  readonly group: "Function";
  readonly record: MetricRecord;
  readonly disabledReason: null;
}

export type PaletteEntry = ActionEntry | FunctionEntry;

// The order the palette lists the page's actions in; ids not named here follow in registration
// order. Ties in the match score are broken by group first, so this orders only within a group.
export const kPaletteOrder: readonly string[] = [
  "target-connect",
  "capture",
  "live-toggle",
  "target-status",
  "target-reset",
  "pin",
  "salvage",
  "theme-toggle",
  "workspace-save",
  "check-updates",
  "budgets-clear",
  "demo-toggle",
  "view-metrics",
  "view-timeline",
  "view-calltree",
  "view-history",
  "view-jitter",
  "view-budgets",
  "view-diff",
  "view-wcet",
  "unit-us",
  "unit-ms",
  "export-dialog",
  "export-bin",
  "export-csv",
  "export-json",
  "export-markdown",
  "export-html",
  "export-speedscope",
  "export-chrome-trace",
];
const kRank = new Map(kPaletteOrder.map((id, i) => [id, i]));

/** The actions the palette lists, in palette order. */
export function paletteActionSpecs(specs: readonly ActionSpec[], s: AppState): ActionSpec[] {
  const listed = specs
    .map((spec, position) => ({ spec, position }))
    .filter(({ spec }) => spec.inPalette !== false && (spec.visible?.(s) ?? true));
  listed.sort(
    (a, b) => (kRank.get(a.spec.id) ?? Infinity) - (kRank.get(b.spec.id) ?? Infinity) || a.position - b.position,
  );
  return listed.map(({ spec }) => spec);
}

export function actionEntries(specs: readonly ActionSpec[], s: AppState): ActionEntry[] {
  return paletteActionSpecs(specs, s).map((spec) => ({
    kind: "action",
    id: spec.id,
    group: spec.group,
    title: spec.title(s),
    keywords: spec.keywords ?? null,
    disabledReason: spec.disabledReason(s),
  }));
}

const functionEntriesBySnapshot = new WeakMap<ParsedDump, readonly FunctionEntry[]>();

/** One entry per record of the snapshot, in record order; the same array for the same snapshot. */
export function functionEntries(dump: ParsedDump | null): readonly FunctionEntry[] {
  if (!dump) return [];
  let entries = functionEntriesBySnapshot.get(dump);
  if (!entries) {
    entries = dump.records.map((record) => ({
      kind: "function",
      id: `fn-${record.fnAddress}-${record.callerSite}`,
      group: "Function",
      title: record.functionName,
      titleLower: record.functionName.toLowerCase(),
      keywords: null,
      disabledReason: null,
      record,
    }));
    functionEntriesBySnapshot.set(dump, entries);
  }
  return entries;
}

const numberFormat = new Intl.NumberFormat();

/** The detail column of an entry: its disabled reason, else for a function its calls and maximum. */
export function entryDetail(entry: PaletteEntry): string | null {
  if (entry.disabledReason !== null) return entry.disabledReason;
  if (entry.kind === "function") {
    return `${numberFormat.format(entry.record.callCount)} calls · max ${numberFormat.format(entry.record.maxCycles)} cyc`;
  }
  return null;
}
