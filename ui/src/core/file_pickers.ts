// The hidden file pickers of the page: actions ask for one by kind, the shell renders the inputs
// and runs the import the picked file belongs to.

import { defineAction } from "./actions.ts";
import { importReason } from "./reasons.ts";

export type PickerKind = "snapshot" | "timeline" | "symbols" | "static" | "workspace" | "baseline";

export const PICKER_ACCEPT: Record<PickerKind, string> = {
  snapshot: ".bin,.dump",
  timeline: ".stream,.bin,.stfr",
  symbols: ".elf,.map,.sym,.txt,.json",
  static: ".csv,.json",
  workspace: ".profproj",
  baseline: ".bin,.dump",
};

const inputs = new Map<PickerKind, HTMLInputElement>();

export function registerPicker(kind: PickerKind, input: HTMLInputElement | null): void {
  if (input) inputs.set(kind, input);
  else inputs.delete(kind);
}

/** Opens the picker of `kind` (a click on its hidden input). */
export function openPicker(kind: PickerKind): void {
  inputs.get(kind)?.click();
}

/** An Open menu entry that opens the file picker of `kind`, refused while an operation runs. */
export function pickerAction<const Id extends string>(id: Id, title: string, kind: PickerKind) {
  return defineAction({
    id,
    group: "Action",
    title: () => title,
    disabledReason: importReason,
    run: () => openPicker(kind),
  });
}
