// The bytes or text of each export format, built from the page state as the views show it: the
// current snapshot with the user's budgets merged, its budget rows, the static comparison while a
// static input is loaded, the call tree, and the session's stream named as the timeline names it.

import { selectBudgetRows, selectSpanNaming, selectViewSnapshot } from "../core/selectors.ts";
import type { AppState } from "../core/state.ts";
import { buildCallTreeDetailed, type CallTreeTruncation } from "../model/analysis/call_tree.ts";
import { deriveStaticWcet } from "../model/analysis/static_wcet_results.ts";
import { buildTimelineSpans } from "../model/analysis/timeline_spans.ts";
import { exportPerfettoTrace } from "../model/exports/chrome_trace.ts";
import { exportBaseName, kExportMediaTypes, type ExportFormatId } from "../model/exports/export_formats.ts";
import { exportHtmlReport } from "../model/exports/html_report.ts";
import { exportMarkdownReport } from "../model/exports/markdown_report.ts";
import { exportMetricsCsv } from "../model/exports/metrics_csv.ts";
import type { ReportContext } from "../model/exports/report_context.ts";
import { speedscopeFromTree } from "../model/exports/speedscope.ts";
import { staticWcetNote } from "../model/exports/static_note.ts";
import { exportTelemetryJson, telemetryUnavailableReason } from "../model/exports/telemetry_json.ts";
import { writeProfBinV5 } from "../model/formats/prof_bin/writer.ts";
import type { ParsedDump } from "../model/formats/records.ts";

export interface ExportContent {
  data: Uint8Array | string;
  mime: string;
  /** Set when the Speedscope profile holds only the part of the call tree within the node budget. */
  truncation?: CallTreeTruncation;
}

export type BuiltExport = { ok: true; value: ExportContent } | { ok: false; error: string; reason: string | null };

export const kDemoSourceLabel = "Simulator demo (not real telemetry)";

function content(format: ExportFormatId, data: Uint8Array | string): BuiltExport {
  return { ok: true, value: { data, mime: kExportMediaTypes[format] } };
}

/** What both reports are written from. */
export function reportContext(s: AppState, dump: ParsedDump, now: Date): ReportContext {
  const context: ReportContext = {
    dump,
    generatedAt: now,
    sourceLabel: s.session.source === "DEMO" ? kDemoSourceLabel : s.session.source,
    budgetRows: selectBudgetRows(s),
  };
  const input = s.staticWcet.input;
  if (input) {
    const current = s.session.currentDump;
    const derived = deriveStaticWcet(s.staticWcet, {
      // The demo's measurements are simulated and never compared with static estimates.
      records: s.session.source === "DEMO" ? [] : dump.records,
      measuredClockHz: dump.header.frequency,
      elf: current ? (s.annotations.symbolInfo.get(current)?.identity ?? null) : null,
    });
    context.wcetRows = derived.rows ?? [];
    context.wcetNote = staticWcetNote(input.name, derived.analysisClockHz, derived.elfCheck, derived.csvCheck);
  }
  return context;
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
      return written.ok
        ? content(format, written.value)
        : { ok: false, error: written.error, reason: telemetryUnavailableReason(dump) };
    }
    case "markdown":
      return content(format, exportMarkdownReport(reportContext(s, dump, now)));
    case "html":
      return content(format, exportHtmlReport(reportContext(s, dump, now)));
    case "speedscope": {
      // The same node budget as the Call Tree view; what it leaves out is reported with the status.
      const tree = buildCallTreeDetailed(dump.records);
      const built = content(format, speedscopeFromTree(tree.roots, exportBaseName(dump.header.sessionId)));
      if (built.ok && tree.truncation) built.value.truncation = tree.truncation;
      return built;
    }
    case "perfetto": {
      const stream = s.session.streamData;
      if (!stream) return { ok: false, error: "No timeline stream is loaded", reason: null };
      const { symbols, taskNames } = selectSpanNaming(s);
      return content(
        format,
        exportPerfettoTrace(buildTimelineSpans(stream.events, symbols, taskNames), dump.header.frequency),
      );
    }
  }
}
