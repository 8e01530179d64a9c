// The hidden file inputs the Open menu and the welcome card open. A pick runs its import under the
// import guard; the input is cleared afterwards so the same file can be picked again.

import type { ChangeEvent } from "react";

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
import { openWorkspace } from "../../controllers/workspace.ts";
import type { ActionContext } from "../../core/actions.ts";
import { PICKER_ACCEPT, registerPicker } from "../../core/file_pickers.ts";
import type { PickerKind } from "../../core/file_pickers.ts";
import { isBusy } from "../../core/reasons.ts";
import { useAppState, useServices, useStore } from "../../app/hooks.ts";

type Importer = { label: string; run: (ctx: ActionContext, file: ImportFile) => Promise<boolean> };

const IMPORTERS: Partial<Record<PickerKind, Importer>> = {
  snapshot: { label: IMPORT_LABELS.snapshot, run: (ctx, file) => importSnapshot(ctx, file) },
  timeline: { label: IMPORT_LABELS.timeline, run: importTimeline },
  symbols: { label: IMPORT_LABELS.symbols, run: (ctx, file) => importSymbols(ctx, file) },
  baseline: { label: IMPORT_LABELS.baseline, run: importBaseline },
  static: { label: IMPORT_LABELS.staticAnalysis, run: importStaticAnalysis },
  workspace: { label: IMPORT_LABELS.workspace, run: openWorkspace },
};

export function FilePickers() {
  const store = useStore();
  const services = useServices();
  const busy = useAppState(isBusy);
  const kinds = Object.keys(IMPORTERS) as PickerKind[];

  const onChange = (kind: PickerKind) => (event: ChangeEvent<HTMLInputElement>) => {
    const input = event.currentTarget;
    const file = input.files?.[0];
    const importer = IMPORTERS[kind];
    if (file && importer) {
      const ctx = { store, services };
      void runImport(ctx, importer.label, () => importer.run(ctx, file)).finally(() => {
        input.value = "";
      });
    } else {
      input.value = "";
    }
  };

  return (
    <div hidden>
      {kinds.map((kind) => (
        <input
          key={kind}
          ref={(el) => registerPicker(kind, el)}
          type="file"
          accept={PICKER_ACCEPT[kind]}
          disabled={busy}
          aria-label={`Open ${kind} file`}
          data-picker={kind}
          onChange={onChange(kind)}
        />
      ))}
    </div>
  );
}
