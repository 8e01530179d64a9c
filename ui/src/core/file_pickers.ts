// The hidden file pickers of the page: actions ask for one by kind, the imports feature renders the
// inputs and runs the import the picked file belongs to. The inputs are held by the services
// container's `pickers`.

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

export interface FilePickers {
  /** Holds the input of `kind` while it is mounted (null when it goes). */
  register(kind: PickerKind, input: HTMLInputElement | null): void;
  /** Opens the picker of `kind` (a click on its hidden input). */
  open(kind: PickerKind): void;
}

export function createFilePickers(): FilePickers {
  const inputs = new Map<PickerKind, HTMLInputElement>();
  return {
    register(kind, input) {
      if (input) inputs.set(kind, input);
      else inputs.delete(kind);
    },
    open: (kind) => inputs.get(kind)?.click(),
  };
}

/** Pickers whose file the page's worker opens: it starts while the user picks. */
const kWorkerPickers: ReadonlySet<PickerKind> = new Set<PickerKind>(["timeline"]);

/** An Open menu entry that opens the file picker of `kind`, refused while an operation runs. */
export function pickerAction<const Id extends string>(id: Id, title: string, kind: PickerKind) {
  return defineAction({
    id,
    group: "Action",
    title: () => title,
    disabledReason: importReason,
    run: (ctx) => {
      if (kWorkerPickers.has(kind)) ctx.services.worker.warm();
      ctx.services.pickers.open(kind);
    },
  });
}
