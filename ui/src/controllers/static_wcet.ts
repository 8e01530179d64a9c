// Import of static WCET inputs: WCET CSVs, analysis sidecars and scenario reports. Each file goes to
// the reader its name and content call for; a failure keeps the results loaded before.

import type { ActionContext } from "../core/actions.ts";
import {
  applyStaticImport,
  isSidecarName,
  readStaticFile,
  staticImportStatus,
} from "../model/analysis/static_wcet_results.ts";
import { isScenarioReport } from "../model/formats/static_wcet/report.ts";
import { errorText, reportOperationError, setStatus } from "./feedback.ts";
import { IMPORT_LABELS, readFileBytes, runImport } from "./imports.ts";
import type { ImportFile } from "./imports.ts";
import { fileDigestHex } from "./symbols.ts";

/** One static-analysis file (the caller holds the import guard); answers whether it was loaded. */
export async function importStaticAnalysis(ctx: ActionContext, file: ImportFile): Promise<boolean> {
  try {
    const bytes = await readFileBytes(file);
    const text = new TextDecoder("utf-8").decode(bytes);
    // Only a WCET CSV is checked against a sidecar's digest, so only it needs one.
    const isCsv = !isSidecarName(file.name) && !isScenarioReport(text);
    const read = readStaticFile(file.name, text, isCsv ? await fileDigestHex(ctx, bytes) : null);
    if (!read.ok) throw read.error;
    const imported = read.value;
    ctx.store.setState((s) => ({
      ...s,
      staticWcet: applyStaticImport(s.staticWcet, imported),
      view: { ...s.view, active: "wcet" },
    }));
    setStatus(ctx, staticImportStatus(imported));
    return true;
  } catch (reason) {
    reportOperationError(
      ctx,
      "Static analysis import failed",
      errorText(reason),
      "Choose a supported CSV, scenario report or analysis sidecar. Previous results are retained.",
    );
    return false;
  }
}

/**
 * The Open menu's "WCET CSV / sidecar" entry: the chosen files in order under the import guard; the
 * first failure stops the rest.
 */
export function importStaticInputs(ctx: ActionContext, files: readonly ImportFile[]): Promise<boolean> {
  if (files.length === 0) return Promise.resolve(false);
  return runImport(ctx, IMPORT_LABELS.static, async () => {
    for (const file of files) if (!(await importStaticAnalysis(ctx, file))) return false;
    return true;
  });
}
