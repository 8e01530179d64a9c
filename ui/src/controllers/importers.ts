// The import of each kind of file (core/import_kinds.ts), for the pickers and the drop. Typed over
// every kind: a kind added to the table does not compile until its import is here.

import type { ImportKind } from "../core/import_kinds.ts";
import { kFileImporters } from "./imports.ts";
import type { Importer } from "./imports.ts";
import { importStaticAnalysis } from "./static_wcet.ts";
import { openWorkspace } from "./workspace.ts";

export const kImporters: Record<ImportKind, Importer> = {
  ...kFileImporters,
  static: importStaticAnalysis,
  workspace: openWorkspace,
};
