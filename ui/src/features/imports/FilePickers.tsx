// The hidden file inputs the Open menu and the welcome card open. A pick runs its import under the
// import guard; the input is cleared afterwards so the same file can be picked again.

import type { ChangeEvent } from "react";

import { useAction, useAppState, useServices } from "../../app/hooks.ts";
import { kImportKinds } from "../../core/import_kinds.ts";
import type { ImportKind } from "../../core/import_kinds.ts";
import { isBusy } from "../../core/reasons.ts";

export function FilePickers() {
  const services = useServices();
  const busy = useAppState(isBusy);
  const importFile = useAction("import-file").run;

  const onChange = (kind: ImportKind) => (event: ChangeEvent<HTMLInputElement>) => {
    const input = event.currentTarget;
    const file = input.files?.[0];
    if (file) {
      void importFile({ kind, file }).finally(() => {
        input.value = "";
      });
    } else {
      input.value = "";
    }
  };

  return (
    <div hidden>
      {kImportKinds.map(({ kind, extensions }) => (
        <input
          key={kind}
          ref={(el) => services.pickers.register(kind, el)}
          type="file"
          accept={extensions.join(",")}
          disabled={busy}
          aria-label={`Open ${kind} file`}
          data-picker={kind}
          onChange={onChange(kind)}
        />
      ))}
    </div>
  );
}
