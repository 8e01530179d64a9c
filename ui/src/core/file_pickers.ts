// The hidden file pickers of the page: actions ask for one by kind, the imports feature renders the
// inputs and runs the import the picked file belongs to. The inputs are held by the services
// container's `pickers`.

import { defineAction } from "./actions.ts";
import { importKind } from "./import_kinds.ts";
import type { ImportKind } from "./import_kinds.ts";
import { importReason } from "./reasons.ts";

export interface FilePickers {
  /** Holds the input of `kind` while it is mounted (null when it goes). */
  register(kind: ImportKind, input: HTMLInputElement | null): void;
  /** Opens the picker of `kind` (a click on its hidden input). */
  open(kind: ImportKind): void;
}

export function createFilePickers(): FilePickers {
  const inputs = new Map<ImportKind, HTMLInputElement>();
  return {
    register(kind, input) {
      if (input) inputs.set(kind, input);
      else inputs.delete(kind);
    },
    open: (kind) => inputs.get(kind)?.click(),
  };
}

/** Pickers whose file the page's worker opens: it starts while the user picks. */
const kWorkerPickers: ReadonlySet<ImportKind> = new Set<ImportKind>(["timeline"]);

/** An Open menu entry, titled as its kind's picker, that opens that picker; refused while an operation runs. */
export function pickerAction<const Id extends string>(id: Id, kind: ImportKind) {
  const { title } = importKind(kind);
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
