// The Open menu's entries: pickers for each kind of file and, inside the desktop shell, watching a
// snapshot or an ELF on disk; and stopping a watched file from its badge in the status row.

import { stopWatching, watchFile } from "../../controllers/watch.ts";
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
    pickerAction("open-snapshot", "Snapshot (.bin / .dump)", "snapshot"),
    pickerAction("open-timeline", "Timeline (.stream / .stfr)", "timeline"),
    pickerAction("open-symbols", "ELF / Map / Symbols", "symbols"),
    watch("snapshot", "Watch snapshot on disk…"),
    watch("elf", "Watch ELF on disk…"),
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
