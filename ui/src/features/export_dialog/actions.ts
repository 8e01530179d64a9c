// The export entries: the dialog, its submit, and one quick export per format under its default name.

import {
  closeExportDialog,
  exportBinary,
  exportQuick,
  openExportDialog,
  submitExportDialog,
} from "../../controllers/exports.ts";
import type { ExportFormatId } from "../../model/exports/export_formats.ts";
import { selectTelemetryReason } from "../../core/selectors.ts";
import type { AppState } from "../../core/state.ts";
import { snapshotReason } from "../../core/reasons.ts";
import type { ActionSpec } from "../../core/actions.ts";

function streamReason(s: AppState): string | null {
  return snapshotReason(s) ?? (s.session.streamData === null ? "Load a timeline stream first" : null);
}

function runningReason(s: AppState): string | null {
  return s.exports.running !== null ? "An export is being written" : null;
}

function quick(id: string, format: Exclude<ExportFormatId, "bin">, title: string, keywords: string): ActionSpec {
  return {
    id,
    group: "Export",
    title: () => title,
    keywords,
    disabledReason: (s) =>
      (format === "perfetto" ? streamReason(s) : snapshotReason(s)) ??
      (format === "json" ? selectTelemetryReason(s) : null) ??
      runningReason(s),
    run: async (ctx) => {
      await exportQuick(ctx, format);
    },
  };
}

export const exportActions: ActionSpec[] = [
  {
    id: "export-dialog",
    group: "Export",
    title: () => "Export telemetry & reports...",
    keywords: "export save download csv json html bin markdown perfetto speedscope",
    disabledReason: snapshotReason,
    run: openExportDialog,
  },
  {
    // The top bar's Export button and More entry: they open the dialog without a snapshot too, and
    // the dialog then says what is missing.
    id: "export-dialog-open",
    group: "Export",
    title: () => "Export...",
    inPalette: false,
    disabledReason: () => null,
    run: openExportDialog,
  },
  {
    id: "export-dialog-close",
    group: "Export",
    title: () => "Close export dialog",
    inPalette: false,
    disabledReason: () => null,
    run: closeExportDialog,
  },
  {
    id: "export-dialog-submit",
    group: "Export",
    title: () => "Export the chosen format",
    inPalette: false,
    disabledReason: runningReason,
    run: async (ctx) => {
      await submitExportDialog(ctx);
    },
  },
  {
    id: "export-bin",
    group: "Export",
    title: () => "Export snapshot (.bin)",
    keywords: "prof-bin save",
    disabledReason: (s) => snapshotReason(s) ?? runningReason(s),
    run: async (ctx) => {
      await exportBinary(ctx);
    },
  },
  quick("export-csv", "csv", "Export metrics (CSV)", "spreadsheet excel"),
  quick(
    "export-json",
    "json",
    "Export downstream telemetry (JSON)",
    "json schema downstream dravel otawa ait rapitime",
  ),
  quick("export-markdown", "markdown", "Export report (Markdown)", "summary document"),
  quick("export-html", "html", "Export audit report (HTML / Print PDF)", "html pdf compliance wcet audit report"),
  quick("export-speedscope", "speedscope", "Export call tree (Speedscope)", "flame graph"),
  quick("export-chrome-trace", "perfetto", "Export timeline (Perfetto)", "chrome trace stream"),
];
