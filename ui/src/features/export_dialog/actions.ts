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
import { defineAction } from "../../core/actions.ts";

function streamReason(s: AppState): string | null {
  return snapshotReason(s) ?? (s.session.streamData === null ? "Load a timeline stream first" : null);
}

function runningReason(s: AppState): string | null {
  return s.exports.running !== null ? "An export is being written" : null;
}

function quick<const Id extends string>(
  id: Id,
  format: Exclude<ExportFormatId, "bin">,
  title: string,
  keywords: string,
  paletteRank: number,
) {
  return defineAction({
    id,
    group: "Export",
    title: () => title,
    keywords,
    paletteRank,
    disabledReason: (s) =>
      (format === "perfetto" ? streamReason(s) : snapshotReason(s)) ??
      (format === "json" ? selectTelemetryReason(s) : null) ??
      runningReason(s),
    run: async (ctx) => {
      await exportQuick(ctx, format);
    },
  });
}

export const exportActions = [
  defineAction({
    id: "export-dialog",
    group: "Export",
    title: () => "Export telemetry & reports...",
    keywords: "export save download csv json html bin markdown perfetto speedscope",
    paletteRank: 0,
    disabledReason: snapshotReason,
    run: openExportDialog,
  }),
  defineAction({
    // The top bar's Export button and More entry: they open the dialog without a snapshot too, and
    // the dialog then says what is missing.
    id: "export-dialog-open",
    group: "Export",
    title: () => "Export...",
    disabledReason: () => null,
    run: openExportDialog,
  }),
  defineAction({
    id: "export-dialog-close",
    group: "Export",
    title: () => "Close export dialog",
    disabledReason: () => null,
    run: closeExportDialog,
  }),
  defineAction({
    id: "export-dialog-submit",
    group: "Export",
    title: () => "Export the chosen format",
    disabledReason: runningReason,
    run: async (ctx) => {
      await submitExportDialog(ctx);
    },
  }),
  defineAction({
    id: "export-bin",
    group: "Export",
    title: () => "Export snapshot (.bin)",
    keywords: "prof-bin save",
    paletteRank: 1,
    disabledReason: (s) => snapshotReason(s) ?? runningReason(s),
    run: async (ctx) => {
      await exportBinary(ctx);
    },
  }),
  quick("export-csv", "csv", "Export metrics (CSV)", "spreadsheet excel", 2),
  quick(
    "export-json",
    "json",
    "Export downstream telemetry (JSON)",
    "json schema downstream dravel otawa ait rapitime",
    3,
  ),
  quick("export-markdown", "markdown", "Export report (Markdown)", "summary document", 4),
  quick("export-html", "html", "Export audit report (HTML / Print PDF)", "html pdf compliance wcet audit report", 5),
  quick("export-speedscope", "speedscope", "Export call tree (Speedscope)", "flame graph", 6),
  quick("export-chrome-trace", "perfetto", "Export timeline (Perfetto)", "chrome trace stream", 7),
];
