// The palette's entries: every registered action offered in the palette (titles and disabled
// reasons read from the registry for the current state), then one entry per caller edge of the
// current snapshot. The edge entries are built once per snapshot object, when the palette first
// opens over it.

import type { ActionGroup, AnyAction } from "../../core/actions.ts";
import type { AppState } from "../../core/state.ts";
import type { MetricRecord, ParsedDump } from "../../model/formats/records.ts";
import { PALETTE_GROUP_ORDER } from "../../model/text/palette.ts";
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

/** The actions the palette lists: those with a palette rank, by group, then rank, then table order. */
export function paletteActionSpecs(specs: readonly AnyAction[], s: AppState): AnyAction[] {
  const listed = specs
    .map((spec, position) => ({ spec, position, rank: spec.paletteRank }))
    .filter(({ spec, rank }) => rank !== undefined && (spec.visible?.(s) ?? true));
  listed.sort(
    (a, b) =>
      PALETTE_GROUP_ORDER[a.spec.group] - PALETTE_GROUP_ORDER[b.spec.group] ||
      (a.rank ?? 0) - (b.rank ?? 0) ||
      a.position - b.position,
  );
  return listed.map(({ spec }) => spec);
}

export function actionEntries(specs: readonly AnyAction[], s: AppState): ActionEntry[] {
  return paletteActionSpecs(specs, s).map((spec) => ({
    kind: "action",
    id: spec.id,
    group: spec.group,
    title: spec.title(s),
    keywords: spec.keywords ?? null,
    disabledReason: spec.disabledReason(s),
  }));
}

/**
 * A record's entry. It keeps only the record and its lower-cased title; the rest is read through
 * the record or is the same for every entry. The entries are built when the palette first opens over
 * a snapshot, so a maximum-size one's 65,535 are made while the user waits: the fewer fields, the
 * sooner. Its id ("fn-" and the record's `fnAddress` and `callerSite` in decimal) is made when read,
 * which only a test does.
 */
class RecordEntry implements FunctionEntry {
  readonly titleLower: string;

  constructor(readonly record: MetricRecord) {
    this.titleLower = record.functionName.toLowerCase();
  }

  get kind(): "function" {
    return "function";
  }

  get group(): "Function" {
    return "Function";
  }

  get title(): string {
    return this.record.functionName;
  }

  get keywords(): null {
    return null;
  }

  get disabledReason(): null {
    return null;
  }

  get id(): string {
    return `fn-${this.record.fnAddress}-${this.record.callerSite}`;
  }
}

const functionEntriesByRecords = new WeakMap<readonly MetricRecord[], readonly FunctionEntry[]>();

/** One entry per record of the snapshot, in record order; the same array for the same record list. */
export function functionEntries(dump: ParsedDump | null): readonly FunctionEntry[] {
  if (!dump) return [];
  let entries = functionEntriesByRecords.get(dump.records);
  if (!entries) {
    entries = dump.records.map((record) => new RecordEntry(record));
    functionEntriesByRecords.set(dump.records, entries);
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
