// The bytes or text of each export format, built from the page state as the views show it: the
// current snapshot with the user's budgets merged, the session's stream, the loaded symbols.

import { selectViewSnapshot } from "../app/selectors.ts";
import type { AppState } from "../app/state.ts";
import { writeProfBinV5 } from "../model/formats/prof_bin/writer.ts";
import { kExportMediaTypes, type ExportFormatId } from "../model/exports/export_formats.ts";
import { exportMetricsCsv } from "../model/exports/metrics_csv.ts";
import { exportTelemetryJson, telemetryUnavailableReason } from "../model/exports/telemetry_json.ts";

export interface ExportContent {
  data: Uint8Array | string;
  mime: string;
}

export type BuiltExport = { ok: true; value: ExportContent } | { ok: false; error: string; reason: string | null };

function content(format: ExportFormatId, data: Uint8Array | string): BuiltExport {
  return { ok: true, value: { data, mime: kExportMediaTypes[format] } };
}

/** The content of `format` for the current state; the caller has checked that its inputs exist. */
export function buildExportContent(s: AppState, format: ExportFormatId, now: Date): BuiltExport {
  const dump = selectViewSnapshot(s);
  if (!dump) return { ok: false, error: "No snapshot is loaded", reason: null };
  switch (format) {
    case "bin":
      return content(format, writeProfBinV5(dump));
    case "csv":
      return content(format, exportMetricsCsv(dump.records, dump.header.frequency));
    case "json": {
      const written = exportTelemetryJson(dump);
      return written.ok ? content(format, written.value) : { ok: false, error: written.error, reason: telemetryUnavailableReason(dump) };
    }
    default:
      void now;
      return { ok: false, error: `${format} is not available yet`, reason: null };
  }
}
