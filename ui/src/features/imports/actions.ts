// The Open menu's entries: pickers for each kind of file and, inside the desktop shell, watching a
// snapshot or an ELF on disk; the import of a file picked in a picker; and stopping a watched file
// from its badge in the status row.

import {
  IMPORT_LABELS,
  importBaseline,
  importSnapshot,
  importSymbols,
  importTimeline,
  runImport,
} from "../../controllers/imports.ts";
import type { ImportFile } from "../../controllers/imports.ts";
import { importStaticAnalysis } from "../../controllers/static_wcet.ts";
import { stopWatching, watchFile } from "../../controllers/watch.ts";
import { openWorkspace } from "../../controllers/workspace.ts";
import type { ActionContext } from "../../core/actions.ts";
import type { PickerKind } from "../../core/file_pickers.ts";
import { defineAction } from "../../core/actions.ts";
import type { WatchKind } from "../../core/state.ts";
import { pickerAction } from "../../core/file_pickers.ts";
import { importReason } from "../../core/reasons.ts";

type Importer = { label: string; run: (ctx: ActionContext, file: ImportFile) => Promise<boolean> };

/** The import each picker's file goes to, in the order the pickers are rendered. */
const kImporters: Record<PickerKind, Importer> = {
  snapshot: { label: IMPORT_LABELS.snapshot, run: (ctx, file) => importSnapshot(ctx, file) },
  timeline: { label: IMPORT_LABELS.timeline, run: importTimeline },
  symbols: { label: IMPORT_LABELS.symbols, run: (ctx, file) => importSymbols(ctx, file) },
  baseline: { label: IMPORT_LABELS.baseline, run: importBaseline },
  static: { label: IMPORT_LABELS.staticAnalysis, run: importStaticAnalysis },
  workspace: { label: IMPORT_LABELS.workspace, run: openWorkspace },
};

export const kImportKinds = Object.keys(kImporters) as PickerKind[];

export function createImportActions(isDesktopShell: boolean) {
  const watch = <const K extends WatchKind>(kind: K, title: string) =>
    defineAction({
      id: `watch-${kind}`,
      group: "Action",
      title: () => title,
      visible: () => isDesktopShell,
      disabledReason: (s) => importReason(s) ?? (s.target.live ? "Stop live capture first" : null),
      run: (ctx) => watchFile(ctx, kind),
    });
  return [
    pickerAction("open-snapshot", "Snapshot (.bin / .dump)", "snapshot"),
    pickerAction("open-timeline", "Timeline (.stream / .stfr)", "timeline"),
    pickerAction("open-symbols", "ELF / Map / Symbols", "symbols"),
    watch("snapshot", "Watch snapshot on disk…"),
    watch("elf", "Watch ELF on disk…"),
    // A file picked in one of the hidden pickers: its import runs under the import guard.
    defineAction({
      id: "import-file",
      group: "Action",
      title: () => "Import a picked file",
      disabledReason: () => null,
      run: async (ctx, pick: { kind: PickerKind; file: ImportFile }) => {
        const importer = kImporters[pick.kind];
        await runImport(ctx, importer.label, () => importer.run(ctx, pick.file));
      },
    }),
  ];
}

export const watchBadgeActions = (["snapshot", "elf"] as const).map((kind: WatchKind) =>
  defineAction({
    id: `unwatch-${kind}`,
    group: "Action",
    title: () => `Stop watching ${kind}`,
    disabledReason: (s) => (s.imports.watched[kind] ? null : "Not watching"),
    run: (ctx) => stopWatching(ctx, kind),
  }),
);
