// The export entries: the dialog, its controls, and one quick export per format of the formats
// table under its default name, with the format's palette entry.

import {
  chooseExportFormat,
  closeExportDialog,
  editExportName,
  exportQuick,
  openExportDialog,
  submitExportDialog,
} from "../../controllers/exports.ts";
import { defineAction } from "../../core/actions.ts";
import { exportReason, exportRunningReason, snapshotReason } from "../../core/reasons.ts";
import { exportFormats } from "../../model/exports/export_formats.ts";
import type { ExportFormatId } from "../../model/exports/export_formats.ts";

const quickExports = exportFormats.map((format) =>
  defineAction({
    id: `export-${format.id}`,
    group: "Export",
    title: () => format.palette.title,
    keywords: format.palette.keywords,
    paletteRank: format.palette.rank,
    disabledReason: (s) => exportReason(s, format.id),
    run: async (ctx) => {
      await exportQuick(ctx, format.id);
    },
  }),
);

export const exportActions = [
  defineAction({
    id: "export-dialog",
    group: "Export",
    title: () => "Export telemetry & reports...",
    keywords: ["export save download", ...exportFormats.map((format) => format.id)].join(" "),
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
    disabledReason: exportRunningReason,
    run: async (ctx) => {
      await submitExportDialog(ctx);
    },
  }),
  defineAction({
    id: "export-dialog-format",
    group: "Export",
    title: () => "Choose the export format",
    disabledReason: () => null,
    run: (ctx, format: ExportFormatId) => chooseExportFormat(ctx, format),
  }),
  defineAction({
    id: "export-dialog-name",
    group: "Export",
    title: () => "Edit the export file name",
    disabledReason: () => null,
    run: (ctx, fileName: string) => editExportName(ctx, fileName),
  }),
  ...quickExports,
];
