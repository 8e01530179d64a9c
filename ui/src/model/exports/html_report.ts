// The self-contained HTML audit report: one document with its own stylesheet and one print script,
// loading nothing from outside. Every text from a dump, symbols or files passes through `htmlEscape`,
// every attribute is quoted, and a content-security policy admits only the report's own stylesheet
// and script (by hash), so a hostile function name stays text even when the file is opened directly.

import type { BudgetRow } from "../analysis/budgets.ts";
import { hasEstimate } from "../analysis/kpi.ts";
import { hex8 } from "../formats/prof_bin/reader.ts";
import type { MetricRecord } from "../formats/records.ts";
import { groupEnUs, hex8Lower, sessionIdHex, sumTotalCycles, timeOfCycles, topEdges, u64Of } from "./common.ts";
import type { ReportContext, ReportStaticRow } from "./report_context.ts";

const kDefaultTopCount = 50;

/** Value as HTML text: & < > " ' replaced in that order; absent values are empty. */
export function htmlEscape(value: string | number | null | undefined): string {
  if (value === null || value === undefined) return "";
  return String(value)
    .replace(/&/g, "&amp;")
    .replace(/</g, "&lt;")
    .replace(/>/g, "&gt;")
    .replace(/"/g, "&quot;")
    .replace(/'/g, "&#39;");
}

export const kReportStyle = `
:root{--bg:#0f172a;--panel:#1e293b;--border:#334155;--text:#f8fafc;--muted:#94a3b8;--ok:#10b981;--warn:#f59e0b;--danger:#ef4444}
*{box-sizing:border-box}
body{margin:0;padding:28px;background:var(--bg);color:var(--text);font-family:system-ui,-apple-system,"Segoe UI",Roboto,"Helvetica Neue",Arial,sans-serif;font-size:14px;line-height:1.45}
h1{margin:0 0 6px;font-size:24px}
h2{margin:28px 0 10px;font-size:17px}
.top{display:flex;justify-content:space-between;align-items:flex-start;gap:16px}
.meta{margin:2px 0;color:var(--muted);font-size:12px}
.mono{font-family:ui-monospace,SFMono-Regular,Menlo,Consolas,"Liberation Mono",monospace}
.muted{color:var(--muted)}
.small{font-size:11px}
.disclaimer{color:var(--muted);font-style:italic;margin:16px 0}
.print{background:#2563eb;color:#ffffff;border:0;border-radius:6px;padding:8px 14px;font:inherit;font-weight:600;cursor:pointer}
.print:focus-visible{outline:2px solid #93c5fd;outline-offset:2px}
.cards{display:grid;grid-template-columns:repeat(auto-fit,minmax(180px,1fr));gap:12px;margin:16px 0}
.card{background:var(--panel);border:1px solid var(--border);border-radius:8px;padding:12px}
.card .label{text-transform:uppercase;color:var(--muted);font-size:11px;letter-spacing:.04em}
.card .value{font-weight:700;font-size:16px;margin-top:4px;overflow-wrap:anywhere}
table{width:100%;border-collapse:collapse;background:var(--panel)}
th,td{border:1px solid var(--border);padding:6px 8px;text-align:left;vertical-align:top}
th{text-transform:uppercase;color:var(--muted);font-size:11px;letter-spacing:.04em}
td.fn{overflow-wrap:anywhere}
.num{text-align:right;font-family:ui-monospace,SFMono-Regular,Menlo,Consolas,"Liberation Mono",monospace;white-space:nowrap}
.name{font-weight:700}
.badge{display:inline-block;border-radius:999px;padding:1px 8px;font-size:11px;font-weight:700}
.badge-ok{color:#34d399;background:rgba(16,185,129,.18)}
.badge-warn{color:#fbbf24;background:rgba(245,158,11,.2)}
.badge-danger{color:#f87171;background:rgba(239,68,68,.2)}
.badge-neutral{color:#cbd5e1;background:rgba(148,163,184,.2)}
@media print{
:root{--bg:#ffffff;--panel:#ffffff;--border:#cbd5e1;--text:#0f172a;--muted:#475569}
body{padding:0}
.print{display:none}
}
`;

export const kReportScript = `document.getElementById("print-report").addEventListener("click",function(){window.print();});`;

// SHA-256 (base64) of the two texts above, as the policy names them; a unit test recomputes both.
export const kReportStyleHash = "sha256-pE/rThgjNAsMfEvTkmJXVsdaiweMBhNhfxoqvr4bl0k=";
export const kReportScriptHash = "sha256-tdXRs+y2ca8dzXv0nE1hFNIxvzrh9/UNiViMJCZDm00=";

export const kReportPolicy =
  `default-src 'none'; style-src '${kReportStyleHash}'; script-src '${kReportScriptHash}'; ` +
  "img-src 'none'; base-uri 'none'; form-action 'none'";

function badge(text: string, tone: "ok" | "warn" | "danger" | "neutral"): string {
  return `<span class="badge badge-${tone}">${htmlEscape(text)}</span>`;
}

function grouped(value: number | null | undefined): string {
  return value === null || value === undefined ? "—" : groupEnUs(value);
}

function knownLocation(location: string | undefined): location is string {
  return location !== undefined && location !== "" && location !== "??:0";
}

function topSection(records: readonly MetricRecord[], count: number, frequency: number, total: bigint): string {
  const top = topEdges(records, count);
  const out: string[] = [
    `<section><h2>Top ${top.length} Function Edges by Total Cycles</h2>`,
    "<table><thead><tr><th>Function</th><th>Caller</th>" +
      '<th class="num">Calls</th><th class="num">Total Cycles</th><th class="num">Min</th><th class="num">Avg</th>' +
      '<th class="num">Observed Max</th><th class="num">P50 Est.</th><th class="num">P99 Est.</th><th class="num">σ Est.</th></tr></thead><tbody>',
  ];
  for (const r of top) {
    const demangled =
      r.demangledName && r.demangledName !== r.functionName ? `<div>${htmlEscape(r.demangledName)}</div>` : "";
    const share = total > 0n ? ((Number(u64Of(r.totalCycles)) / Number(total)) * 100).toFixed(1) : "0.0";
    const callerLocation = knownLocation(r.callerSourceLocation)
      ? `<div class="mono muted small">${htmlEscape(r.callerSourceLocation)}</div>`
      : "";
    const percentiles = hasEstimate(r, "p99Cycles");
    out.push(
      "<tr>" +
        `<td class="fn"><div class="mono name">${htmlEscape(r.functionName)}</div>${demangled}` +
        `<div class="mono muted small">${hex8Lower(r.fnAddress)} · ${htmlEscape(r.sourceLocation || "??:0")}</div></td>` +
        `<td class="fn">${htmlEscape(r.callerName)}${callerLocation}</td>` +
        `<td class="num">${groupEnUs(r.callCount)}</td>` +
        `<td class="num">${groupEnUs(u64Of(r.totalCycles))} <span class="small">(${share}%)</span></td>` +
        `<td class="num">${groupEnUs(r.minCycles)}</td>` +
        `<td class="num">${r.avgCycles.toFixed(1)}</td>` +
        `<td class="num">${groupEnUs(r.maxCycles)} <span class="small">(${htmlEscape(timeOfCycles(r.maxCycles, frequency))})</span></td>` +
        `<td class="num">${percentiles ? groupEnUs(r.p50Cycles) : "unavailable"}</td>` +
        `<td class="num">${percentiles ? groupEnUs(r.p99Cycles) : "unavailable"}</td>` +
        `<td class="num">${hasEstimate(r, "stddevCycles") ? r.stddevCycles.toFixed(1) : "unavailable"}</td>` +
        "</tr>",
    );
  }
  out.push("</tbody></table></section>");
  return out.join("\n");
}

function budgetTone(status: string): "ok" | "warn" | "danger" {
  return status === "BREACH" ? "danger" : status === "AT RISK" ? "warn" : "ok";
}

function budgetSection(rows: readonly BudgetRow[], records: readonly MetricRecord[]): string {
  const budgeted = rows.filter((b) => b.budget !== null);
  if (budgeted.length > 0) {
    const out = [
      "<section><h2>SLA Timing Budget Audit</h2>",
      '<p class="disclaimer">Budgets compare against the observed maximum; they are not WCET bounds.</p>',
      "<table><thead><tr><th>Function</th><th>Status</th>" +
        '<th class="num">Budget (cycles)</th><th class="num">Observed Max</th><th class="num">Headroom</th><th class="num">Used</th><th>Source</th></tr></thead><tbody>',
    ];
    for (const b of budgeted) {
      const fw = b.firmwareBreaches > 0 ? ` (fw ${b.firmwareBreaches}x)` : "";
      out.push(
        "<tr>" +
          `<td class="fn mono">${htmlEscape(b.functionName)}</td>` +
          `<td>${badge(b.status, budgetTone(b.status))}${htmlEscape(fw)}</td>` +
          `<td class="num">${grouped(b.budget)}</td>` +
          `<td class="num">${grouped(b.observedMax)}</td>` +
          `<td class="num">${grouped(b.headroom)}</td>` +
          `<td class="num">${b.usedPercent === null ? "—" : b.usedPercent.toFixed(1) + "%"}</td>` +
          `<td>${htmlEscape(b.source ?? "—")}</td>` +
          "</tr>",
      );
    }
    out.push("</tbody></table></section>");
    return out.join("\n");
  }
  const breached = records.filter((r) => (r.slaBreaches ?? 0) > 0);
  if (breached.length === 0) return "";
  const out = [
    "<section><h2>Firmware SLA Breaches</h2>",
    "<table><thead><tr><th>Function</th>" +
      '<th class="num">Budget (cycles)</th><th class="num">Breaches</th><th class="num">Max (cycles)</th></tr></thead><tbody>',
  ];
  for (const r of breached) {
    out.push(
      "<tr>" +
        `<td class="fn mono">${htmlEscape(r.functionName)}</td>` +
        `<td class="num">${grouped(r.budgetCycles)}</td>` +
        `<td class="num">${groupEnUs(r.slaBreaches ?? 0)}</td>` +
        `<td class="num">${groupEnUs(r.maxCycles)}</td>` +
        "</tr>",
    );
  }
  out.push("</tbody></table></section>");
  return out.join("\n");
}

function staticTone(row: ReportStaticRow): "ok" | "warn" | "danger" | "neutral" {
  if (row.status === "WITHIN ESTIMATE") return "ok";
  if (row.status === "EXCEEDS ESTIMATE") return row.severity === "MARGINAL" ? "warn" : "danger";
  return "neutral";
}

function staticSection(rows: readonly ReportStaticRow[], note: string | undefined): string {
  const out = ["<section><h2>Static WCET Comparison Audit</h2>"];
  if (note) out.push(`<p class="muted small">${htmlEscape(note)}</p>`);
  out.push('<p class="disclaimer">Conditional static estimates, not certified WCET bounds.</p>');
  out.push(
    "<table><thead><tr><th>Function</th>" +
      '<th class="num">Measured Max (cycles)</th><th class="num">Static Estimate (cycles)</th><th class="num">Signed Headroom</th><th>Compliance Status</th></tr></thead><tbody>',
  );
  for (const w of rows) {
    const headroom =
      w.headroom === null ? "—" : groupEnUs(w.headroom) + (w.percent === null ? "" : ` (${w.percent.toFixed(1)}%)`);
    const severe = w.severity === "MARGINAL" || w.severity === "CRITICAL" ? ` (${w.severity})` : "";
    out.push(
      "<tr>" +
        `<td class="fn mono">${htmlEscape(w.functionName)}</td>` +
        `<td class="num">${grouped(w.measured)}</td>` +
        `<td class="num">${grouped(w.estimate)}</td>` +
        `<td class="num">${headroom}</td>` +
        `<td>${badge(w.status, staticTone(w))}${htmlEscape(severe)}</td>` +
        "</tr>",
    );
  }
  out.push("</tbody></table></section>");
  return out.join("\n");
}

/** The HTML audit report (UTF-8 text, final LF). */
export function exportHtmlReport(context: ReportContext): string {
  const { dump } = context;
  const h = dump.header;
  const records = dump.records;
  const frequency = h.frequency;
  const session = sessionIdHex(h.sessionId);
  const total = sumTotalCycles(records);

  const first = [
    `Generated: ${htmlEscape(context.generatedAt.toISOString())}`,
    `Source: <strong>${htmlEscape(context.sourceLabel)}</strong>`,
    `Session: <span class="mono">0x${session}</span>`,
    `PROF-BIN v${htmlEscape(h.version)}`,
    htmlEscape(h.timeModeName),
  ].join(" · ");
  let second = `Clock: ${frequency > 0 ? groupEnUs(frequency) + " Hz" : "unknown"}`;
  second += ` · CRC-32: ${dump.crcValid ? badge("valid", "ok") : badge("FAILED", "danger")}`;
  const ext = h.extMetadata ?? null;
  if (ext && ext.elfChecksum !== 0) second += ` · ELF CRC-32: <span class="mono">${hex8(ext.elfChecksum)}</span>`;
  if (ext && ext.gitCommit) second += ` · Git: <span class="mono">${htmlEscape(ext.gitCommit)}</span>`;

  const card = (label: string, value: string) =>
    `<div class="card"><div class="label">${label}</div><div class="value">${value}</div></div>`;
  const cards = [
    card("Function Edges", groupEnUs(records.length)),
    card("Total Cumulative Cycles", `${groupEnUs(total)} (${htmlEscape(timeOfCycles(Number(total), frequency))})`),
    card(
      "Calibrated Probe Overhead",
      `${htmlEscape(h.probeOverhead)}c single · ${htmlEscape(h.nestedOverhead)}c nested`,
    ),
    card(
      "Telemetry Diagnostics",
      htmlEscape(
        `drop:${h.droppedFunctions} ovf:${h.stackOverflows} unm:${h.unmatchedExits} stale:${h.staleFrames} ctx:${h.contextOverflows}`,
      ),
    ),
  ];

  const parts = [
    "<!DOCTYPE html>",
    '<html lang="en">',
    "<head>",
    '<meta charset="utf-8">',
    `<meta http-equiv="Content-Security-Policy" content="${htmlEscape(kReportPolicy)}">`,
    '<meta name="viewport" content="width=device-width, initial-scale=1">',
    `<title>Celqor Audit Report — Session 0x${session.toUpperCase()}</title>`,
    `<style>${kReportStyle}</style>`,
    "</head>",
    "<body>",
    '<header class="top"><div>',
    "<h1>Celqor Audit Report</h1>",
    `<p class="meta">${first}</p>`,
    `<p class="meta">${second}</p>`,
    '</div><button type="button" id="print-report" class="print">Print / Save PDF</button></header>',
    '<p class="disclaimer">Percentiles and sigma are histogram estimates, not exact Welford statistics or timing bounds.</p>',
    `<section class="cards" aria-label="Summary">${cards.join("")}</section>`,
    topSection(records, context.topCount ?? kDefaultTopCount, frequency, total),
    budgetSection(context.budgetRows, records),
    context.wcetRows && context.wcetRows.length > 0 ? staticSection(context.wcetRows, context.wcetNote) : "",
    `<script>${kReportScript}</script>`,
    "</body>",
    "</html>",
  ];
  return parts.filter((p) => p !== "").join("\n") + "\n";
}
