// Export flows: the integrity confirmation, producing a file from the current analysis, saving it
// as a download and the status texts. Quick exports (palette, menus) use default file names; the
// export dialog passes a format and a name. A refused export (the telemetry schema check) is never
// silent: an operation error on the quick path, an alert inside the dialog. A download that fails is
// reported, never followed by an "Exported" status.

import type { ActionContext } from "../core/actions.ts";
import type { AppState, ExportsState } from "../core/state.ts";
import { describeSnapshotIntegrity } from "../model/formats/prof_bin/integrity.ts";
import { describeStreamIntegrity } from "../model/formats/prof_stream/integrity.ts";
import {
  defaultExportFileName,
  dialogFileName,
  exportFormat,
  exportedStatus,
  integrityConfirmationText,
  missingInputStatus,
  type ExportFormatId,
} from "../model/exports/export_formats.ts";
import { exportBaseName } from "../model/exports/common.ts";
import { buildExportContent, type ExportContent } from "./export_content.ts";
import { errorText, reportOperationError, setStatus } from "./feedback.ts";

export type ExportOutcome =
  | { kind: "exported"; fileName: string }
  /** Missing input (reported in the status line) or the user declined the confirmation. */
  | { kind: "declined" }
  /** The content builder refused the data (with the reason, when known); nothing was saved. */
  | { kind: "refused"; error: string; reason: string | null }
  /** The download itself failed; nothing (or not all) was saved. */
  | { kind: "failed"; error: string };

export const kExportRefusedTitle = "Export refused";
export const kExportFailedTitle = "Export failed";
const kDownloadGuidance =
  "Nothing was saved. Check that the download folder exists, is writable and has free space, then export again.";

function patchExports(ctx: ActionContext, patch: Partial<ExportsState>): void {
  ctx.store.setState((s) => ({ ...s, exports: { ...s.exports, ...patch } }));
}

/** Asks before exporting data with integrity warnings; true to go on (also when there are none). */
export async function confirmExportIntegrity(ctx: ActionContext, includeTimeline = false): Promise<boolean> {
  const s = ctx.store.getState();
  const warnings: string[] = [];
  const dump = s.session.currentDump;
  if (dump) {
    const summary = describeSnapshotIntegrity(dump, dump.salvaged === true);
    if (summary.needsWarning) warnings.push(summary.message);
  }
  const stream = s.session.streamData;
  if (includeTimeline && stream) {
    const warning = describeStreamIntegrity(stream, stream.crcUnchecked === true);
    if (warning) warnings.push(warning);
  }
  const text = integrityConfirmationText(warnings);
  return text === null ? true : ctx.services.confirm(text);
}

/** Lets the page draw its busy state before a long synchronous build. */
function nextTask(ctx: ActionContext): Promise<void> {
  return new Promise((resolve) => ctx.services.clock.setTimeout(resolve, 0));
}

/**
 * Builds `format` from the current state and saves it under `fileName`. The caller has checked the
 * inputs and the integrity confirmation.
 */
async function produce(
  ctx: ActionContext,
  format: ExportFormatId,
  fileName: string,
): Promise<ExportOutcome | { kind: "saved"; content: ExportContent }> {
  const before = ctx.store.getState().feedback.status;
  const busy = `Writing ${fileName}…`;
  patchExports(ctx, { running: format });
  setStatus(ctx, busy);
  try {
    await nextTask(ctx);
    const built = buildExportContent(ctx.store.getState(), format, new Date(ctx.services.clock.now()));
    if (!built.ok) {
      // A refusal leaves the status line as it was; the refusal is shown where it was asked for.
      if (ctx.store.getState().feedback.status === busy) setStatus(ctx, before);
      return { kind: "refused", error: built.error, reason: built.reason };
    }
    try {
      await ctx.services.download(fileName, built.value.mime, built.value.data);
    } catch (reason) {
      return { kind: "failed", error: errorText(reason) };
    }
    return { kind: "saved", content: built.value };
  } finally {
    patchExports(ctx, { running: null });
  }
}

const grouped = new Intl.NumberFormat("en-US");

/** What the status adds when a profile holds only part of the call tree. */
function truncationNote(content: ExportContent): string {
  const t = content.truncation;
  if (!t) return "";
  return ` The call tree was cut at ${grouped.format(t.nodeBudget)} nodes, as in the Call Tree view; ${t.exact ? "" : "more than "}${grouped.format(t.omittedNodes)} nodes are not in the profile.`;
}

function sessionIdOf(s: AppState): number {
  return s.session.currentDump?.header.sessionId ?? 0;
}

/** Shows a refusal or failure of a quick export as an operation error. */
function reportQuick(ctx: ActionContext, outcome: ExportOutcome, fileName: string): void {
  if (outcome.kind === "refused") {
    const why = outcome.reason ? `${outcome.reason} ` : "";
    reportOperationError(
      ctx,
      kExportRefusedTitle,
      outcome.error,
      `${why}${fileName} was not written; the other export formats still work for this snapshot.`,
    );
  } else if (outcome.kind === "failed") {
    reportOperationError(ctx, kExportFailedTitle, `${fileName}: ${outcome.error}`, kDownloadGuidance);
  }
}

/**
 * Checks the inputs `format` needs (a snapshot; a stream for a timeline trace) and asks about integrity
 * warnings. False when the export stops here; a missing input is reported in the status line, in a
 * quick export's words when `quick`.
 */
async function readyToExport(ctx: ActionContext, format: ExportFormatId, quick: boolean): Promise<boolean> {
  const s = ctx.store.getState();
  const missing = missingInputStatus(format, s.session.currentDump !== null, s.session.streamData !== null, quick);
  if (missing !== null) {
    setStatus(ctx, missing);
    return false;
  }
  return confirmExportIntegrity(ctx, exportFormat(format).requiresStream);
}

/** Quick export of `format` under its default name: the palette's and the menus' exports. */
export async function exportQuick(ctx: ActionContext, format: ExportFormatId): Promise<ExportOutcome> {
  if (!(await readyToExport(ctx, format, true))) return { kind: "declined" };
  const sessionId = sessionIdOf(ctx.store.getState());
  const fileName = defaultExportFileName(format, sessionId);
  const result = await produce(ctx, format, fileName);
  if (result.kind !== "saved") {
    reportQuick(ctx, result, fileName);
    return result;
  }
  setStatus(ctx, exportedStatus(format, sessionId, result.content.data) + truncationNote(result.content));
  return { kind: "exported", fileName };
}

/** Quick binary export of the snapshot under its default name. */
export function exportBinary(ctx: ActionContext): Promise<ExportOutcome> {
  return exportQuick(ctx, "bin");
}

/** The export dialog's export: any format under the given name. Refusals and failures are returned. */
export async function exportWithName(
  ctx: ActionContext,
  format: ExportFormatId,
  fileName: string,
): Promise<ExportOutcome> {
  if (!(await readyToExport(ctx, format, false))) return { kind: "declined" };
  const result = await produce(ctx, format, fileName);
  if (result.kind !== "saved") {
    if (result.kind === "failed")
      reportOperationError(ctx, kExportFailedTitle, `${fileName}: ${result.error}`, kDownloadGuidance);
    return result;
  }
  const sessionId = sessionIdOf(ctx.store.getState());
  setStatus(ctx, exportedStatus(format, sessionId, result.content.data, fileName) + truncationNote(result.content));
  return { kind: "exported", fileName };
}

export function openExportDialog(ctx: ActionContext): void {
  ctx.store.setState((s) => ({
    ...s,
    dialogs: { ...s.dialogs, exportDialog: true },
    exports: { ...s.exports, error: null },
  }));
}

export function closeExportDialog(ctx: ActionContext): void {
  ctx.store.setState((s) => (s.dialogs.exportDialog ? { ...s, dialogs: { ...s.dialogs, exportDialog: false } } : s));
}

/** The dialog's format choice; a shown refusal goes with the old choice. */
export function chooseExportFormat(ctx: ActionContext, format: ExportFormatId): void {
  patchExports(ctx, { format, error: null });
}

/** The dialog's file-name field: once edited, its text is the name (the default name until then). */
export function editExportName(ctx: ActionContext, fileName: string): void {
  patchExports(ctx, { fileName, nameEdited: true, error: null });
}

/** The file name the dialog would export under now. */
export function dialogExportName(s: AppState): string {
  const defaultName = exportBaseName(s.session.currentDump?.header.sessionId ?? null);
  return dialogFileName(s.exports.nameEdited ? s.exports.fileName : "", defaultName, s.exports.format);
}

/**
 * Runs the dialog's choice. The dialog closes when the file was saved or the export declined; it
 * stays open with the reason when the data was refused or the download failed.
 */
export async function submitExportDialog(ctx: ActionContext): Promise<ExportOutcome> {
  const s = ctx.store.getState();
  if (s.exports.running !== null) return { kind: "declined" };
  patchExports(ctx, { error: null });
  const fileName = dialogExportName(s);
  const outcome = await exportWithName(ctx, s.exports.format, fileName);
  if (outcome.kind === "refused" || outcome.kind === "failed") {
    const label = exportFormat(s.exports.format).label;
    const error =
      outcome.kind === "refused"
        ? `${label} was not written: ${outcome.error}.${outcome.reason ? " " + outcome.reason : ""}`
        : `Saving ${fileName} failed: ${outcome.error}`;
    patchExports(ctx, { error });
  } else {
    closeExportDialog(ctx);
  }
  return outcome;
}
