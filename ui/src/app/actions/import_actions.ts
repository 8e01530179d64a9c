// The Open menu's entries: pickers for each kind of file and, inside the desktop shell, watching a
// snapshot or an ELF on disk.

import { watchFile } from "../../controllers/watch.ts";
import { openPicker } from "../file_pickers.ts";
import type { PickerKind } from "../file_pickers.ts";
import type { AppState } from "../state.ts";
import { isBusy } from "../state.ts";
import type { ActionSpec } from "./registry.ts";

const busy = (s: AppState): string | null =>
  isBusy(s) ? "Wait for the current operation before opening another file." : null;

/** An Open menu entry that opens the file picker of `kind`, refused while an operation runs. */
export function pickerAction(id: string, title: string, kind: PickerKind): ActionSpec {
  return {
    id,
    group: "Action",
    title: () => title,
    inPalette: false,
    disabledReason: busy,
    run: () => openPicker(kind),
  };
}

export function createImportActions(isDesktopShell: boolean): ActionSpec[] {
  const watch = (kind: "snapshot" | "elf", title: string): ActionSpec => ({
    id: `watch-${kind}`,
    group: "Action",
    title: () => title,
    inPalette: false,
    visible: () => isDesktopShell,
    disabledReason: (s) => busy(s) ?? (s.target.live ? "Stop live capture first" : null),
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
