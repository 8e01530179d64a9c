// The seven export formats: what the dialog lists, the default file names, media types, the writer
// of each and its quick export's palette entry, and the status texts of the export actions. Saving
// the files is the exports controller's.

import { buildCallTreeDetailed } from "../analysis/call_tree.ts";
import type { CallTreeTruncation } from "../analysis/call_tree.ts";
import { writeProfBinV5 } from "../formats/prof_bin/writer.ts";
import type { ParsedDump } from "../formats/records.ts";
import { exportBaseName, sessionIdHex } from "./common.ts";
import { exportHtmlReport } from "./html_report.ts";
import { exportMarkdownReport } from "./markdown_report.ts";
import { exportMetricsCsv } from "./metrics_csv.ts";
import { exportPerfettoTrace } from "./perfetto_trace.ts";
import type { TraceSpan } from "./perfetto_trace.ts";
import type { ReportContext } from "./report_context.ts";
import { speedscopeFromTree } from "./speedscope.ts";
import { exportTelemetryJson, telemetryUnavailableReason } from "./telemetry_json.ts";

/** What a format is written from: the current snapshot as the views show it, and lazily the rest. */
export interface ExportSource {
  /** The current snapshot with the page budgets merged into its records. */
  readonly dump: ParsedDump;
  /** The reports' context (budget rows, the static comparison), built when a report asks for it. */
  report(): ReportContext;
  /** The session's stream as timeline spans, named as the timeline names them; null without a stream. */
  timelineSpans(): readonly TraceSpan[] | null;
}

/** A written file, or why the data was refused (with the reason the user can act on, when known). */
export type ExportWrite =
  | { ok: true; data: Uint8Array | string; truncation?: CallTreeTruncation }
  | { ok: false; error: string; reason: string | null };

/** What a format needs besides the snapshot: nothing, or a loaded event stream. */
type StreamNeed =
  | { readonly requiresStream: false }
  | {
      readonly requiresStream: true;
      /** The status line when an export of the format stops for want of the stream. */
      readonly noStreamStatus: string;
    };

export type ExportFormatSpec = StreamNeed & {
  readonly id: string;
  readonly label: string;
  /** Appended to the base name; the whole suffix after the session id. */
  readonly extension: string;
  readonly mediaType: string;
  readonly badge: string;
  readonly category: string;
  readonly description: string;
  /** Why a snapshot cannot be written in this format at all (checked before writing); absent: never. */
  readonly refusal?: (dump: ParsedDump) => string | null;
  readonly write: (source: ExportSource) => ExportWrite;
  /** The quick export's palette entry: title, search keywords, place among the exports. */
  readonly palette: { readonly title: string; readonly keywords: string; readonly rank: number };
  /** The quick export's file name from the session id's hex; absent: the base name and the extension. */
  readonly quickFileName?: (sessionHex: string) => string;
  /** The quick export's status line without a snapshot; absent: every format's. */
  readonly quickNoSnapshotStatus?: string;
  /**
   * The status line once `data` is saved, quickly or (with `fileName`) from the dialog; absent:
   * every format's, which names the format or the file, and the session.
   */
  readonly exportedStatus?: (data: Uint8Array | string, fileName?: string) => string;
};

const written = (data: Uint8Array | string): ExportWrite => ({ ok: true, data });

/**
 * The export formats in the dialog's display order: the one table that the dialog, the quick
 * exports and their palette entries, the file names, the media types and the writers read.
 */
export const exportFormats = [
  {
    id: "bin",
    label: "Hardware Snapshot Binary",
    extension: ".bin",
    mediaType: "application/octet-stream",
    badge: "PROF-BIN v5",
    category: "Telemetry Snapshot",
    description: "Raw binary telemetry snapshot with CRC-32 trailer, function metrics, and execution metadata.",
    requiresStream: false,
    write: ({ dump }) => written(writeProfBinV5(dump)),
    palette: { title: "Export snapshot (.bin)", keywords: "prof-bin save", rank: 1 },
    quickFileName: (sessionHex) => `profiler_capture_${sessionHex}.bin`,
    quickNoSnapshotStatus: "Load or capture a snapshot before exporting binary telemetry.",
    exportedStatus: (data, fileName) => {
      const text = `Exported PROF-BIN v5 binary (${data.length} bytes with CRC-32 trailer)`;
      return fileName === undefined ? text : `${text} as ${fileName}`;
    },
  },
  {
    id: "csv",
    label: "Function Metrics CSV",
    extension: ".csv",
    mediaType: "text/csv",
    badge: "Spreadsheet",
    category: "Tabular & Data",
    description:
      "Tabular execution metrics (calls, cycles, self-time, jitter, min/max/avg) formatted for Excel or pandas.",
    requiresStream: false,
    write: ({ dump }) => written(exportMetricsCsv(dump.records, dump.header.frequency)),
    palette: { title: "Export metrics (CSV)", keywords: "spreadsheet excel", rank: 2 },
  },
  {
    id: "json",
    label: "Downstream Telemetry JSON",
    extension: ".telemetry.json",
    mediaType: "application/json",
    badge: "Machine-Readable",
    category: "Tabular & Data",
    description:
      "Standard JSON envelope with system header, function execution records, and session checksums for CI/CD.",
    requiresStream: false,
    refusal: telemetryUnavailableReason,
    write: ({ dump }) => {
      const json = exportTelemetryJson(dump);
      return json.ok ? written(json.value) : { ok: false, error: json.error, reason: telemetryUnavailableReason(dump) };
    },
    palette: {
      title: "Export downstream telemetry (JSON)",
      keywords: "json schema downstream dravel otawa ait rapitime",
      rank: 3,
    },
  },
  {
    id: "html",
    label: "Self-Contained Audit Report HTML",
    extension: "_audit_report.html",
    mediaType: "text/html;charset=utf-8",
    badge: "Executive",
    category: "Audit Reports",
    description:
      "Interactive HTML report containing charts, SLA budget compliance, WCET comparison, and verification stamps.",
    requiresStream: false,
    write: (source) => written(exportHtmlReport(source.report())),
    palette: {
      title: "Export audit report (HTML / Print PDF)",
      keywords: "html pdf compliance wcet audit report",
      rank: 5,
    },
  },
  {
    id: "markdown",
    label: "Executive Summary Markdown",
    extension: ".md",
    mediaType: "text/markdown",
    badge: "Documentation",
    category: "Audit Reports",
    description:
      "Lightweight Markdown summary suitable for GitHub PR comments, issue trackers, and audit documentation.",
    requiresStream: false,
    write: (source) => written(exportMarkdownReport(source.report())),
    palette: { title: "Export report (Markdown)", keywords: "summary document", rank: 4 },
  },
  {
    id: "speedscope",
    label: "Speedscope Flamegraph JSON",
    extension: ".speedscope.json",
    mediaType: "application/json",
    badge: "Flamegraph",
    category: "Visualizers",
    description: "Hierarchical execution tree exported for the Speedscope viewer's interactive flamegraph analysis.",
    requiresStream: false,
    write: ({ dump }) => {
      // The same node budget as the Call Tree view; what it leaves out is reported with the status.
      const tree = buildCallTreeDetailed(dump.records);
      const data = speedscopeFromTree(tree.roots, exportBaseName(dump.header.sessionId));
      return tree.truncation ? { ok: true, data, truncation: tree.truncation } : written(data);
    },
    palette: { title: "Export call tree (Speedscope)", keywords: "flame graph", rank: 6 },
  },
  {
    id: "perfetto",
    label: "Perfetto Timeline Trace JSON",
    extension: ".perfetto.json",
    mediaType: "application/json",
    badge: "Chrome / Perfetto",
    category: "Visualizers",
    description: "Timeline trace with task swimlanes and event spans for the Perfetto UI and the Chrome trace viewer.",
    requiresStream: true,
    noStreamStatus: "Load a timeline stream before exporting Perfetto.",
    write: (source) => {
      const spans = source.timelineSpans();
      if (!spans) return { ok: false, error: "No timeline stream is loaded", reason: null };
      return written(exportPerfettoTrace(spans, source.dump.header.frequency));
    },
    palette: { title: "Export timeline (Perfetto)", keywords: "chrome trace stream", rank: 7 },
  },
] as const satisfies readonly ExportFormatSpec[];

export type ExportFormatId = (typeof exportFormats)[number]["id"];

export type ExportFormat = ExportFormatSpec & { readonly id: ExportFormatId };

export function exportFormat(id: ExportFormatId): ExportFormat {
  return exportFormats.find((f) => f.id === id) as ExportFormat;
}

/** What an export of `format` lacks: a snapshot first, then a stream when the format needs one. */
export function exportMissing(
  format: ExportFormatId,
  hasSnapshot: boolean,
  hasStream: boolean,
): "snapshot" | "stream" | null {
  if (!hasSnapshot) return "snapshot";
  if (exportFormat(format).requiresStream && !hasStream) return "stream";
  return null;
}

/** The file name of a quick export. */
export function defaultExportFileName(format: ExportFormatId, sessionId: number): string {
  const spec = exportFormat(format);
  return spec.quickFileName?.(sessionIdHex(sessionId)) ?? exportBaseName(sessionId) + spec.extension;
}

/**
 * The file name the dialog exports under: the typed text trimmed (the default name when empty), with
 * the format's extension appended unless the name already ends with it.
 */
export function dialogFileName(typed: string, defaultName: string, format: ExportFormatId): string {
  const base = typed.trim() || defaultName;
  const extension = exportFormat(format).extension;
  return base.endsWith(extension) ? base : base + extension;
}

/** Why a format that needs a stream cannot be chosen without one (the dialog's reason and tooltip). */
export const kStreamRequiredText = "Requires an RTOS stream (.stream / .stfr)";

/**
 * Why a format cannot be chosen in the dialog now, or null when it can. `refusals` holds, per
 * format that checks the snapshot, why the current one cannot be written.
 */
export function formatUnavailableReason(
  format: ExportFormatId,
  hasSnapshot: boolean,
  hasStream: boolean,
  refusals: Readonly<Partial<Record<ExportFormatId, string>>>,
): string | null {
  switch (exportMissing(format, hasSnapshot, hasStream)) {
    case "snapshot":
      return "No capture loaded.";
    case "stream":
      return kStreamRequiredText;
    case null:
      return refusals[format] ?? null;
  }
}

/** The confirmation text before exporting data with integrity warnings, or null when there are none. */
export function integrityConfirmationText(warnings: readonly string[]): string | null {
  if (warnings.length === 0) return null;
  return (
    warnings.join("\n") +
    "\n\nSome export formats do not preserve integrity warnings. A binary export writes a new CRC. " +
    "Review this before sharing the exported data.\n\nContinue exporting?"
  );
}

const kStatusNoSnapshot = "Load or capture a snapshot before exporting.";

/**
 * The status line when an export of `format` (`quick`: a quick one) stops for want of its input, or
 * null when it has what it needs.
 */
export function missingInputStatus(
  format: ExportFormatId,
  hasSnapshot: boolean,
  hasStream: boolean,
  quick: boolean,
): string | null {
  const spec = exportFormat(format);
  switch (exportMissing(format, hasSnapshot, hasStream)) {
    case "snapshot":
      return (quick ? spec.quickNoSnapshotStatus : undefined) ?? kStatusNoSnapshot;
    case "stream":
      return spec.requiresStream ? spec.noStreamStatus : null;
    case null:
      return null;
  }
}

/** The status line once `data` of `format` is saved, quickly or (with `fileName`) from the dialog. */
export function exportedStatus(
  format: ExportFormatId,
  sessionId: number,
  data: Uint8Array | string,
  fileName?: string,
): string {
  const own = exportFormat(format).exportedStatus;
  if (own) return own(data, fileName);
  return fileName === undefined ? quickExportedStatus(format, sessionId) : namedExportedStatus(fileName, sessionId);
}

export function quickExportedStatus(format: ExportFormatId, sessionId: number): string {
  return `Exported ${format} for session ${sessionIdHex(sessionId)}.`;
}

export function namedExportedStatus(fileName: string, sessionId: number): string {
  return `Exported ${fileName} for session 0x${sessionIdHex(sessionId)}.`;
}
