// The Open menu's entries: pickers for each kind of file and, inside the desktop shell, watching a
// snapshot or an ELF on disk; the import of a file picked in a picker; and stopping a watched file
// from its badge in the status row.

import { kImporters } from "../../controllers/importers.ts";
import { IMPORT_LABELS, runImport } from "../../controllers/imports.ts";
import type { ImportFile } from "../../controllers/imports.ts";
import { stopWatching, watchFile } from "../../controllers/watch.ts";
import type { ImportKind } from "../../core/import_kinds.ts";
import { defineAction } from "../../core/actions.ts";
import type { WatchKind } from "../../core/state.ts";
import { pickerAction } from "../../core/file_pickers.ts";
import { importReason } from "../../core/reasons.ts";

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
    pickerAction("open-snapshot", "snapshot"),
    pickerAction("open-timeline", "timeline"),
    pickerAction("open-symbols", "symbols"),
    watch("snapshot", "Watch snapshot on disk…"),
    watch("elf", "Watch ELF on disk…"),
    // A file picked in one of the hidden pickers: its import runs under the import guard.
    defineAction({
      id: "import-file",
      group: "Action",
      title: () => "Import a picked file",
      disabledReason: () => null,
      run: async (ctx, pick: { kind: ImportKind; file: ImportFile }) => {
        await runImport(ctx, IMPORT_LABELS[pick.kind], () => kImporters[pick.kind](ctx, pick.file));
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
