import { createHash } from "node:crypto";

import { describe, expect, it } from "vitest";

import {
  exportHtmlReport,
  htmlEscape,
  kReportPolicy,
  kReportScript,
  kReportScriptHash,
  kReportStyle,
  kReportStyleHash,
} from "./html_report.ts";
import type { ReportContext } from "./report_context.ts";
import {
  kDistinctCounters,
  kHostileNames,
  kLargeTotalCases,
  largeTotalRecords,
  record,
  snapshot,
} from "../testing/records.ts";

function context(fields: Partial<ReportContext> = {}): ReportContext {
  return {
    dump: snapshot([record()], kDistinctCounters),
    generatedAt: new Date(Date.UTC(2024, 0, 2, 3, 4, 5, 6)),
    sourceLabel: "HARDWARE",
    budgetRows: [],
    ...fields,
  };
}

function sha256(text: string): string {
  return "sha256-" + createHash("sha256").update(text, "utf8").digest("base64");
}

/** The document's markup with every quoted attribute value and all text between tags removed. */
function tagsOnly(html: string): string[] {
  return [...html.matchAll(/<[^>]*>/g)].map((m) => m[0]);
}

describe("htmlEscape", () => {
  it.each([
    ["all five, ampersand first", `&<>"'`, "&amp;&lt;&gt;&quot;&#39;"],
    ["an entity stays visible", "&lt;", "&amp;lt;"],
    ["a number", 12, "12"],
    ["absent", null, ""],
  ])("%s", (_name, value, expected) => {
    expect(htmlEscape(value)).toBe(expected);
  });
});

describe("exportHtmlReport", () => {
  it("names its own stylesheet and script in the policy by their hashes", () => {
    expect(kReportStyleHash).toBe(sha256(kReportStyle));
    expect(kReportScriptHash).toBe(sha256(kReportScript));
    const html = exportHtmlReport(context());
    expect(html).toContain(`<style>${kReportStyle}</style>`);
    expect(html).toContain(`<script>${kReportScript}</script>`);
    expect(kReportPolicy).toMatch(/^default-src 'none'; /);
    expect(html.indexOf("Content-Security-Policy")).toBeLessThan(html.indexOf("<style>"));
  });

  it("keeps hostile names out of the markup", () => {
    const records = kHostileNames.map((name, i) =>
      record({
        fnAddress: i + 1,
        functionName: name,
        callerName: name,
        demangledName: name + "()",
        sourceLocation: name,
        callerSourceLocation: name,
        slaBreaches: 1,
      }),
    );
    const html = exportHtmlReport(
      context({
        dump: snapshot(records, {
          ...kDistinctCounters,
          timeModeName: "<i>",
          extMetadata: { targetUuid: "", elfChecksum: 1, buildTimestamp: 0, gitCommit: "<b>x</b>", compilerFlags: "" },
        }),
        sourceLabel: "<svg onload=alert(1)>",
        wcetRows: [
          {
            functionName: "<img src=x>",
            measured: 1,
            estimate: 2,
            status: "WITHIN ESTIMATE",
            headroom: 1,
            severity: "NONE",
            percent: 50,
          },
        ],
        wcetNote: "Report <script>x</script>.csv",
      }),
    );
    const tags = tagsOnly(html);
    expect(tags.filter((t) => /^<script/i.test(t))).toEqual(["<script>"]);
    for (const t of tags) {
      expect(t).not.toMatch(/^<(img|svg|i|b)\b/i);
      // Every attribute is name="value".
      expect(t.replace(/\s[a-z-]+="[^"]*"/g, "")).toMatch(/^<\/?[a-zA-Z!][a-zA-Z0-9]*( html)?>$/);
    }
    expect(html).toContain("&lt;img src=x onerror=alert(1)&gt;");
  });

  it("writes the identity, the cards and the top edges", () => {
    const d = snapshot(
      [
        record({
          fnAddress: 0xab,
          functionName: "main",
          totalCycles: 3000,
          maxCycles: 1_680_000,
          demangledName: "main",
        }),
        record({
          fnAddress: 0xcd,
          functionName: "_Z3foov",
          demangledName: "foo()",
          totalCycles: 1000,
          callCount: 0,
          callerName: "main",
          callerSite: 4,
          callerSourceLocation: "main.c:9",
        }),
      ],
      {
        ...kDistinctCounters,
        sessionId: 0x2a,
        extMetadata: { targetUuid: "", elfChecksum: 0xbeef, buildTimestamp: 0, gitCommit: "", compilerFlags: "" },
      },
    );
    const html = exportHtmlReport(context({ dump: d }));
    expect(html.startsWith('<!DOCTYPE html>\n<html lang="en">')).toBe(true);
    expect(html.endsWith("</html>\n")).toBe(true);
    expect(html).toContain("<title>Celqor Audit Report — Session 0x2A</title>");
    expect(html).toContain(
      'Generated: 2024-01-02T03:04:05.006Z · Source: <strong>HARDWARE</strong> · Session: <span class="mono">0x2a</span> · PROF-BIN v5 · wall',
    );
    expect(html).toContain(
      'Clock: 168,000,000 Hz · CRC-32: <span class="badge badge-ok">valid</span> · ELF CRC-32: <span class="mono">0x0000BEEF</span></p>',
    );
    expect(html).toContain('<div class="label">Total Cumulative Cycles</div><div class="value">4,000 (23.81 µs)</div>');
    expect(html).toContain("6c single · 7c nested");
    expect(html).toContain("drop:1 ovf:2 unm:3 stale:4 ctx:5");
    expect(html).toContain("<h2>Top 2 Function Edges by Total Cycles</h2>");
    expect(html).toContain('1,680,000 <span class="small">(10000.00 µs)</span>');
    expect(html).toContain('3,000 <span class="small">(75.0%)</span>');
    // The demangled line only where it differs; the caller's location only where known.
    expect(html.match(/<div>foo\(\)<\/div>/g)).toHaveLength(1);
    expect(html.match(/<div>main<\/div>/g)).toBeNull();
    expect(html).toContain('main<div class="mono muted small">main.c:9</div>');
    expect(html).toContain(
      '<td class="num">unavailable</td><td class="num">unavailable</td><td class="num">unavailable</td>',
    );
    expect(html).not.toContain("SLA");
    expect(html).not.toContain("Static WCET");
  });

  it.each(kLargeTotalCases)("sums the total card exactly and writes totals within u64: $name", (c) => {
    const dump = snapshot(largeTotalRecords(c.totals), { ...kDistinctCounters, frequency: 0 });
    const html = exportHtmlReport(context({ dump }));
    const grouped = (value: bigint) => value.toLocaleString("en-US");
    expect(html).toContain(
      `<div class="label">Total Cumulative Cycles</div><div class="value">${grouped(c.sum)} (—)</div>`,
    );
    for (const w of c.written) expect(html).toContain(`<td class="num">${grouped(w)} <span class="small">(`);
  });

  it("reads clock unknown, times — and lists at most 50 edges", () => {
    const records = Array.from({ length: 60 }, (_, i) => record({ fnAddress: i, totalCycles: 0 }));
    const html = exportHtmlReport(context({ dump: snapshot(records, { ...kDistinctCounters, frequency: 0 }, false) }));
    expect(html).toContain('Clock: unknown · CRC-32: <span class="badge badge-danger">FAILED</span></p>');
    expect(html).toContain("Top 50 Function Edges");
    expect(html).toContain("0 (—)");
    expect(html).toContain("(0.0%)");
    expect(html.match(/<tr>/g)).toHaveLength(51);
  });

  it("writes the budget audit with badges, or else the firmware breaches", () => {
    const audit = exportHtmlReport(
      context({
        budgetRows: [
          {
            functionName: "a",
            budget: 1000,
            observedMax: 1200,
            firmwareBreaches: 3,
            usedPercent: 120,
            status: "BREACH",
            source: "celqor",
            headroom: -200,
          },
          {
            functionName: "b",
            budget: null,
            observedMax: 5,
            firmwareBreaches: 0,
            usedPercent: null,
            status: "NO BUDGET",
            source: null,
            headroom: null,
          },
        ],
      }),
    );
    expect(audit).toContain("<h2>SLA Timing Budget Audit</h2>");
    expect(audit).toContain(
      '<td><span class="badge badge-danger">BREACH</span> (fw 3x)</td><td class="num">1,000</td><td class="num">1,200</td><td class="num">-200</td><td class="num">120.0%</td><td>celqor</td>',
    );
    expect(audit).not.toContain(">b<");
    const breaches = exportHtmlReport(
      context({ dump: snapshot([record({ functionName: "x", slaBreaches: 4, maxCycles: 12345 })], kDistinctCounters) }),
    );
    expect(breaches).toContain("<h2>Firmware SLA Breaches</h2>");
    expect(breaches).toContain(
      '<td class="fn mono">x</td><td class="num">—</td><td class="num">4</td><td class="num">12,345</td>',
    );
  });

  it.each([
    ["WITHIN ESTIMATE", "NONE", "badge-ok", ""],
    ["EXCEEDS ESTIMATE", "MARGINAL", "badge-warn", " (MARGINAL)"],
    ["EXCEEDS ESTIMATE", "CRITICAL", "badge-danger", " (CRITICAL)"],
    ["CLOCK MISMATCH", null, "badge-neutral", ""],
  ] as const)("writes a static row %s / %s", (status, severity, tone, suffix) => {
    const html = exportHtmlReport(
      context({
        wcetRows: [
          { functionName: "f", measured: 1200, estimate: 1000, status, headroom: -200, severity, percent: -20 },
        ],
        wcetNote: "Report r.csv",
      }),
    );
    expect(html).toContain('<p class="muted small">Report r.csv</p>');
    expect(html).toContain(
      `<td class="num">-200 (-20.0%)</td><td><span class="badge ${tone}">${status}</span>${suffix}</td>`,
    );
  });
});
