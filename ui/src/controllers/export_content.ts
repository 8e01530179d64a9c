// The bytes or text of each export format, written by the format's writer from the page state as the
// views show it: the current snapshot with the user's budgets merged, its budget rows, the static
// comparison while a static input is loaded, and the session's stream named as the timeline names it.

import {
  isTimelineCurrent,
  selectBudgetRows,
  selectSpanNaming,
  selectStaticWcet,
  selectViewSnapshot,
} from "../core/selectors.ts";
import type { AppState } from "../core/state.ts";
import type { CallTreeTruncation } from "../model/analysis/call_tree.ts";
import { buildTimelineSpans, timelineSpanList } from "../model/analysis/timeline_spans.ts";
import { exportFormat, type ExportFormatId } from "../model/exports/export_formats.ts";
import type { ReportContext } from "../model/exports/report_context.ts";
import { staticWcetNote } from "../model/exports/static_note.ts";
import type { ParsedDump } from "../model/formats/records.ts";

export interface ExportContent {
  data: Uint8Array | string;
  mime: string;
  /** Set when the Speedscope profile holds only the part of the call tree within the node budget. */
  truncation?: CallTreeTruncation;
}

export type BuiltExport = { ok: true; value: ExportContent } | { ok: false; error: string; reason: string | null };

export const kDemoSourceLabel = "Simulator demo (not real telemetry)";

/** What both reports are written from; `dump` is the current snapshot as the views show it. */
function reportContext(s: AppState, dump: ParsedDump, now: Date): ReportContext {
  const context: ReportContext = {
    dump,
    generatedAt: now,
    sourceLabel: s.session.source === "DEMO" ? kDemoSourceLabel : s.session.source,
    budgetRows: selectBudgetRows(s),
  };
  const input = s.staticWcet.input;
  if (input) {
    // The same comparison as the "wcet" view: the demo's simulated measurements are never compared.
    const derived = selectStaticWcet(s);
    context.wcetRows = derived.rows ?? [];
    context.wcetNote = staticWcetNote(input.name, derived.analysisClockHz, derived.elfCheck, derived.csvCheck);
  }
  return context;
}

/** The content of `format` for the current state; the caller has checked that its inputs exist. */
export function buildExportContent(s: AppState, format: ExportFormatId, now: Date): BuiltExport {
  const dump = selectViewSnapshot(s);
  if (!dump) return { ok: false, error: "No snapshot is loaded", reason: null };
  const spec = exportFormat(format);
  const written = spec.write({
    dump,
    report: () => reportContext(s, dump, now),
    timelineSpans: () => {
      const stream = s.session.streamData;
      if (!stream) return null;
      // The timeline's own spans when they are current; else built here from the same events.
      if (isTimelineCurrent(s) && s.timeline.scene) return timelineSpanList(s.timeline.scene.spans);
      const { symbols, taskNames } = selectSpanNaming(s);
      return timelineSpanList(buildTimelineSpans(stream.events, symbols, taskNames));
    },
  });
  if (!written.ok) return written;
  const value: ExportContent = { data: written.data, mime: spec.mediaType };
  if (written.truncation) value.truncation = written.truncation;
  return { ok: true, value };
}
