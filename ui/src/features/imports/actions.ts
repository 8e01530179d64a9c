// The Open menu's entries: pickers for each kind of file and, inside the desktop shell, watching a
// snapshot or an ELF on disk; and stopping a watched file from its badge in the status row.

import { stopWatching, watchFile } from "../../controllers/watch.ts";
import type { ActionSpec } from "../../core/actions.ts";
import { importBusyReason, pickerAction } from "../../core/file_pickers.ts";

export function createImportActions(isDesktopShell: boolean): ActionSpec[] {
  const watch = (kind: "snapshot" | "elf", title: string): ActionSpec => ({
    id: `watch-${kind}`,
    group: "Action",
    title: () => title,
    inPalette: false,
    visible: () => isDesktopShell,
    disabledReason: (s) => importBusyReason(s) ?? (s.target.live ? "Stop live capture first" : null),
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

export const watchBadgeActions: ActionSpec[] = (["snapshot", "elf"] as const).map((kind) => ({
  id: `unwatch-${kind}`,
  group: "Action",
  title: () => `Stop watching ${kind}`,
  inPalette: false,
  disabledReason: (s) => (s.imports.watched[kind] ? null : "Not watching"),
  run: (ctx) => stopWatching(ctx, kind),
}));
