// The seven export formats: what the dialog lists, the default file names, media types and the
// status texts of the export actions. Pure data and text; producing and saving the files is the
// exports controller's.

export type ExportFormatId = "bin" | "csv" | "json" | "html" | "markdown" | "speedscope" | "perfetto";

export interface ExportFormat {
  id: ExportFormatId;
  label: string;
  extension: string;
  badge: string;
  category: string;
  description: string;
  /** Needs a loaded event stream besides the snapshot. */
  requiresStream: boolean;
}

/** The formats in display order. */
export const exportFormats: readonly ExportFormat[] = [
  {
    id: "bin",
    label: "Hardware Snapshot Binary",
    extension: ".bin",
    badge: "PROF-BIN v5",
    category: "Telemetry Snapshot",
    description: "Raw binary telemetry snapshot with CRC-32 trailer, function metrics, and execution metadata.",
    requiresStream: false,
  },
  {
    id: "csv",
    label: "Function Metrics CSV",
    extension: ".csv",
    badge: "Spreadsheet",
    category: "Tabular & Data",
    description:
      "Tabular execution metrics (calls, cycles, self-time, jitter, min/max/avg) formatted for Excel or pandas.",
    requiresStream: false,
  },
  {
    id: "json",
    label: "Downstream Telemetry JSON",
    extension: ".telemetry.json",
    badge: "Machine-Readable",
    category: "Tabular & Data",
    description:
      "Standard JSON envelope with system header, function execution records, and session checksums for CI/CD.",
    requiresStream: false,
  },
  {
    id: "html",
    label: "Self-Contained Audit Report HTML",
    extension: "_audit_report.html",
    badge: "Executive",
    category: "Audit Reports",
    description:
      "Interactive HTML report containing charts, SLA budget compliance, WCET comparison, and verification stamps.",
    requiresStream: false,
  },
  {
    id: "markdown",
    label: "Executive Summary Markdown",
    extension: ".md",
    badge: "Documentation",
    category: "Audit Reports",
    description:
      "Lightweight Markdown summary suitable for GitHub PR comments, issue trackers, and audit documentation.",
    requiresStream: false,
  },
  {
    id: "speedscope",
    label: "Speedscope Flamegraph JSON",
    extension: ".speedscope.json",
    badge: "Flamegraph",
    category: "Visualizers",
    description: "Hierarchical execution tree exported for the Speedscope viewer's interactive flamegraph analysis.",
    requiresStream: false,
  },
  {
    id: "perfetto",
    label: "Perfetto Timeline Trace JSON",
    extension: ".perfetto.json",
    badge: "Chrome / Perfetto",
    category: "Visualizers",
    description: "Timeline trace with task swimlanes and event spans for the Perfetto UI and the Chrome trace viewer.",
    requiresStream: true,
  },
];

export function exportFormat(id: ExportFormatId): ExportFormat {
  return exportFormats.find((f) => f.id === id) as ExportFormat;
}

export const kExportMediaTypes: Readonly<Record<ExportFormatId, string>> = {
  bin: "application/octet-stream",
  csv: "text/csv",
  json: "application/json",
  markdown: "text/markdown",
  html: "text/html;charset=utf-8",
  speedscope: "application/json",
  perfetto: "application/json",
};

/** The session id as file names and status texts show it: lower-case hex, no leading zeros, no "0x". */
export function sessionIdHex(sessionId: number | null | undefined): string {
  return sessionId === null || sessionId === undefined ? "0" : (sessionId >>> 0).toString(16);
}

/** "profiler_{session id}": the base of the default names and the Speedscope profile name. */
export function exportBaseName(sessionId: number | null | undefined): string {
  return "profiler_" + sessionIdHex(sessionId);
}

/** The file name of a quick export. */
export function defaultExportFileName(format: ExportFormatId, sessionId: number): string {
  if (format === "bin") return `profiler_capture_${sessionIdHex(sessionId)}.bin`;
  return exportBaseName(sessionId) + exportFormat(format).extension;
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

/** Why a format cannot be chosen now, or null when it can. */
export function formatUnavailableReason(
  format: ExportFormatId,
  hasSnapshot: boolean,
  hasStream: boolean,
  telemetryReason: string | null,
): string | null {
  if (!hasSnapshot) return "No capture loaded.";
  if (exportFormat(format).requiresStream && !hasStream) return "Requires an RTOS stream (.stream / .stfr)";
  if (format === "json" && telemetryReason !== null) return telemetryReason;
  return null;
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

export const kStatusNoSnapshotBinary = "Load or capture a snapshot before exporting binary telemetry.";
export const kStatusNoSnapshot = "Load or capture a snapshot before exporting.";
export const kStatusNoStream = "Load a timeline stream before exporting Perfetto.";

export function binaryExportedStatus(bytes: number, fileName?: string): string {
  const text = `Exported PROF-BIN v5 binary (${bytes} bytes with CRC-32 trailer)`;
  return fileName === undefined ? text : `${text} as ${fileName}`;
}

export function quickExportedStatus(format: ExportFormatId, sessionId: number): string {
  return `Exported ${format} for session ${sessionIdHex(sessionId)}.`;
}

export function namedExportedStatus(fileName: string, sessionId: number): string {
  return `Exported ${fileName} for session 0x${sessionIdHex(sessionId)}.`;
}
