// A short Markdown summary of the current snapshot for pull-request comments, issue trackers and
// audit notes: capture identity and health, the top caller edges, the budget audit (or the
// firmware-reported breaches) and, when loaded, the static estimate comparison.

import { hasEstimate } from "../analysis/kpi.ts";
import type { MetricRecord } from "../formats/records.ts";
import { groupEnUs, sessionIdHex, timeOfCycles, topEdges, u64Text } from "./common.ts";
import type { ReportContext } from "./report_context.ts";

const kDefaultTopCount = 20;

// Characters that CommonMark (and the common table and strikethrough extensions) would read as
// markup inside a table cell. The backslash goes first so the escapes added after it stay intact.
const kMarkup = /[|<>*_`[\]&~]/g;

/**
 * Text as inline Markdown that renders as itself: backslash and markup characters escaped, each run
 * of CR and LF turned into one blank. `std::vector<int>::push_back` stays exactly that.
 */
export function mdCell(text: string): string {
  return text
    .replace(/\\/g, "\\\\")
    .replace(kMarkup, "\\$&")
    .replace(/[\r\n]+/g, " ");
}

function row(cells: readonly (string | number)[]): string {
  return "| " + cells.join(" | ") + " |";
}

function orDash(value: number | null | undefined): string | number {
  return value === null || value === undefined ? "—" : value;
}

/** The Markdown report text (LF line ends, final LF). */
export function exportMarkdownReport(context: ReportContext): string {
  const { dump, budgetRows, wcetRows } = context;
  const h = dump.header;
  const records = dump.records;
  const frequency = h.frequency;
  const lines: string[] = [
    "# Celqor Report",
    "",
    "_Percentiles and sigma are histogram estimates, not exact Welford statistics or timing bounds._",
    "",
    `- Generated: ${context.generatedAt.toISOString()}`,
    `- Source: ${mdCell(context.sourceLabel)}`,
    `- Session: 0x${sessionIdHex(h.sessionId)} · PROF-BIN v${h.version} · ${mdCell(h.timeModeName)}`,
    `- Clock: ${frequency > 0 ? groupEnUs(frequency) + " Hz" : "unknown"}`,
    `- CRC-32: ${dump.crcValid ? "valid" : "**FAILED**"}`,
    `- Records: ${records.length}`,
    `- Dropped functions: ${h.droppedFunctions} · stack overflows: ${h.stackOverflows} · unmatched exits: ${h.unmatchedExits} · stale frames: ${h.staleFrames} · context overflows: ${h.contextOverflows}`,
  ];
  const elfChecksum = h.extMetadata?.elfChecksum ?? 0;
  if (elfChecksum !== 0)
    lines.push(`- ELF CRC-32: 0X${(elfChecksum >>> 0).toString(16).toUpperCase().padStart(8, "0")}`);
  lines.push("");

  const top = topEdges(records, context.topCount ?? kDefaultTopCount);
  lines.push(`## Top ${top.length} by total cycles`, "");
  lines.push("| Function | Caller | Calls | Total cycles | Max cycles | Max time | P99 estimate (cycles) |");
  lines.push("|---|---|---:|---:|---:|---:|---:|");
  for (const r of top) {
    lines.push(
      row([
        mdCell(r.functionName),
        mdCell(r.callerName),
        r.callCount,
        u64Text(r.totalCycles),
        r.maxCycles,
        timeOfCycles(r.maxCycles, frequency),
        hasEstimate(r, "p99Cycles") ? r.p99Cycles : "unavailable",
      ]),
    );
  }
  lines.push("");

  const budgeted = budgetRows.filter((b) => b.budget !== null);
  const breached = records.filter((r: MetricRecord) => (r.slaBreaches ?? 0) > 0);
  if (budgeted.length > 0) {
    lines.push("## SLA budgets", "", "_Budgets compare against the observed maximum; they are not WCET bounds._", "");
    lines.push("| Function | Status | Budget cycles | Observed max | Headroom | Used | Source |");
    lines.push("|---|---|---:|---:|---:|---:|---|");
    for (const b of budgeted) {
      const status = b.status + (b.firmwareBreaches > 0 ? ` (fw ${b.firmwareBreaches}x)` : "");
      const used = b.usedPercent === null ? "—" : b.usedPercent.toFixed(1) + "%";
      lines.push(
        row([
          mdCell(b.functionName),
          status,
          orDash(b.budget),
          b.observedMax,
          orDash(b.headroom),
          used,
          b.source ?? "—",
        ]),
      );
    }
    lines.push("");
  } else if (breached.length > 0) {
    lines.push("## SLA breaches", "");
    lines.push("| Function | Budget cycles | Breaches | Max cycles |");
    lines.push("|---|---:|---:|---:|");
    for (const r of breached)
      lines.push(row([mdCell(r.functionName), orDash(r.budgetCycles), r.slaBreaches ?? 0, r.maxCycles]));
    lines.push("");
  }

  if (wcetRows && wcetRows.length > 0) {
    lines.push("## Static estimate vs. measured maximum", "", mdCell(context.wcetNote ?? ""), "");
    lines.push("_Conditional static estimates, not certified WCET bounds._", "");
    lines.push("| Function | Measured | Estimate | Headroom | Status |");
    lines.push("|---|---:|---:|---:|---|");
    for (const w of wcetRows) {
      const severe = w.severity === "MARGINAL" || w.severity === "CRITICAL";
      lines.push(
        row([
          mdCell(w.functionName),
          orDash(w.measured),
          orDash(w.estimate),
          orDash(w.headroom),
          mdCell(w.status) + (severe ? ` (${w.severity})` : ""),
        ]),
      );
    }
    lines.push("");
  }
  return lines.join("\n");
}
