import fc from "fast-check";
import MarkdownIt from "markdown-it";
import { describe, expect, it } from "vitest";

import { exportMarkdownReport, mdCell } from "./markdown_report.ts";
import type { BudgetRow } from "../analysis/budgets.ts";
import type { ReportContext, ReportStaticRow } from "./report_context.ts";
import {
  kDistinctCounters,
  kHostileNames,
  kLargeTotalCases,
  largeTotalRecords,
  record,
  snapshot,
} from "../testing/records.ts";

const md = new MarkdownIt();
type Token = ReturnType<typeof md.parse>[number];

interface Cell {
  text: string;
  /** Token types other than plain text: markup the renderer found in the cell. */
  markup: string[];
}

/** The tables of the rendered document, as rows of cells (header row first). */
function tables(markdown: string): Cell[][][] {
  const out: Cell[][][] = [];
  let table: Cell[][] = [];
  let row: Cell[] = [];
  let inCell = false;
  for (const t of md.parse(markdown, {})) {
    if (t.type === "table_open") table = [];
    else if (t.type === "table_close") out.push(table);
    else if (t.type === "tr_open") row = [];
    else if (t.type === "tr_close") table.push(row);
    else if (t.type === "th_open" || t.type === "td_open") inCell = true;
    else if (t.type === "th_close" || t.type === "td_close") inCell = false;
    else if (t.type === "inline" && inCell) {
      const children: Token[] = t.children ?? [];
      row.push({
        text: children.map((c) => c.content).join(""),
        markup: children.filter((c) => c.type !== "text").map((c) => c.type),
      });
    }
  }
  return out;
}

/** What a renderer shows for a cell: line breaks became one blank, outer blanks are trimmed. */
function shown(name: string): string {
  return name.replace(/[\r\n]+/g, " ").trim();
}

function context(fields: Partial<ReportContext> = {}): ReportContext {
  return {
    dump: snapshot([record()], kDistinctCounters),
    generatedAt: new Date(Date.UTC(2024, 4, 6, 7, 8, 9, 10)),
    sourceLabel: "FILE",
    budgetRows: [],
    ...fields,
  };
}

function budgetRow(fields: Partial<BudgetRow>): BudgetRow {
  return {
    functionName: "f",
    budget: 1000,
    observedMax: 1200,
    firmwareBreaches: 0,
    usedPercent: 120,
    status: "BREACH",
    source: "celqor",
    headroom: -200,
    ...fields,
  };
}

function staticRow(fields: Partial<ReportStaticRow>): ReportStaticRow {
  return {
    functionName: "f",
    measured: 1200,
    estimate: 1000,
    status: "EXCEEDS ESTIMATE",
    headroom: -200,
    severity: "CRITICAL",
    percent: -20,
    ...fields,
  };
}

describe("mdCell", () => {
  it.each([
    ["pipe", "a|b", "a\\|b"],
    ["backslash before pipe", "a\\|b", "a\\\\\\|b"],
    ["angle brackets", "std::vector<int>::push_back", "std::vector\\<int\\>::push\\_back"],
    ["line breaks", "a\r\n\nb\rc", "a b c"],
  ])("%s", (_name, text, expected) => {
    expect(mdCell(text)).toBe(expected);
  });
});

describe("table cells under a CommonMark renderer", () => {
  it("render any name as itself", () => {
    const tricky = fc.constantFrom(..."\\|<>*_`[]()&!#~:;=+-.'\" \t\r\nab1é€");
    fc.assert(
      fc.property(
        fc.array(tricky, { maxLength: 24 }).map((cs) => cs.join("")),
        (name) => {
          const text = exportMarkdownReport(
            context({ dump: snapshot([record({ functionName: name, callerName: name })], kDistinctCounters) }),
          );
          const row = tables(text)[0]?.[1];
          expect(row?.[0]?.markup).toEqual([]);
          expect(row?.[0]?.text).toBe(shown(name).replace(/^[ \t]+|[ \t]+$/g, ""));
          expect(row?.[1]?.text).toBe(row?.[0]?.text);
        },
      ),
      { numRuns: 500 },
    );
  });
});

describe("exportMarkdownReport", () => {
  it("renders every hostile name in every table as itself", () => {
    const records = kHostileNames.map((name, i) =>
      record({ fnAddress: i + 1, functionName: name, callerName: name, callerSite: 0x40, totalCycles: 1000 - i }),
    );
    const text = exportMarkdownReport(
      context({
        dump: snapshot(records, kDistinctCounters),
        budgetRows: kHostileNames.map((name) => budgetRow({ functionName: name })),
        wcetRows: kHostileNames.map((name) => staticRow({ functionName: name })),
        wcetNote: "Report <b>*x*</b>|y.csv; analysis clock not set.",
      }),
    );
    const [top, budgets, statics] = tables(text);
    expect([top, budgets, statics].map((t) => t?.length)).toEqual([14, 14, 14]);
    for (const t of [top, budgets, statics]) {
      for (const row of (t ?? []).slice(1)) for (const cell of row) expect(cell.markup).toEqual([]);
    }
    kHostileNames.forEach((name, i) => {
      expect(top?.[i + 1]?.[0]?.text).toBe(shown(name));
      expect(top?.[i + 1]?.[1]?.text).toBe(shown(name));
      expect(budgets?.[i + 1]?.[0]?.text).toBe(shown(name));
      expect(statics?.[i + 1]?.[0]?.text).toBe(shown(name));
    });
    expect(md.render(text)).toContain("<p>Report &lt;b&gt;*x*&lt;/b&gt;|y.csv; analysis clock not set.</p>");
  });

  it("writes the identity lines and the top edges", () => {
    const d = snapshot(
      [
        record({ functionName: "main", totalCycles: 5 }),
        record({ functionName: "isr", totalCycles: 50, callCount: 0 }),
      ],
      {
        ...kDistinctCounters,
        sessionId: 0x92c798b0,
        extMetadata: { targetUuid: "", elfChecksum: 0xabc, buildTimestamp: 0, gitCommit: "", compilerFlags: "" },
      },
      false,
    );
    expect(exportMarkdownReport(context({ dump: d, sourceLabel: "Simulator demo (not real telemetry)" }))).toBe(
      [
        "# Celqor Report",
        "",
        "_Percentiles and sigma are histogram estimates, not exact Welford statistics or timing bounds._",
        "",
        "- Generated: 2024-05-06T07:08:09.010Z",
        "- Source: Simulator demo (not real telemetry)",
        "- Session: 0x92c798b0 · PROF-BIN v5 · wall",
        "- Clock: 168,000,000 Hz",
        "- CRC-32: **FAILED**",
        "- Records: 2",
        "- Dropped functions: 1 · stack overflows: 2 · unmatched exits: 3 · stale frames: 4 · context overflows: 5",
        "- ELF CRC-32: 0X00000ABC",
        "",
        "## Top 2 by total cycles",
        "",
        "| Function | Caller | Calls | Total cycles | Max cycles | Max time | P99 estimate (cycles) |",
        "|---|---|---:|---:|---:|---:|---:|",
        "| isr | \\<root\\> | 0 | 50 | 120 | 0.71 µs | unavailable |",
        "| main | \\<root\\> | 10 | 5 | 120 | 0.71 µs | 119 |",
        "",
      ].join("\n"),
    );
  });

  it("lists at most 20 edges and reads clock unknown with times — at frequency 0", () => {
    const records = Array.from({ length: 25 }, (_, i) => record({ fnAddress: i, totalCycles: i }));
    const text = exportMarkdownReport(context({ dump: snapshot(records, { ...kDistinctCounters, frequency: 0 }) }));
    expect(text).toContain("- Clock: unknown");
    expect(text).toContain("## Top 20 by total cycles");
    expect(tables(text)[0]?.[1]?.map((c) => c.text)).toEqual(["0x00000018", "<root>", "10", "24", "120", "—", "119"]);
  });

  it.each(kLargeTotalCases)("writes totals beyond 2^53 exactly, never above the u64 maximum: $name", (c) => {
    const text = exportMarkdownReport(context({ dump: snapshot(largeTotalRecords(c.totals)) }));
    const rows = tables(text)[0]?.slice(1) ?? [];
    expect(rows.map((row) => BigInt(row[3]?.text ?? ""))).toEqual(c.written);
  });

  it("writes the budget audit from rows with a budget, with firmware breaches", () => {
    const text = exportMarkdownReport(
      context({
        budgetRows: [
          budgetRow({ functionName: "PID", firmwareBreaches: 3 }),
          budgetRow({
            functionName: "idle",
            budget: null,
            status: "NO BUDGET",
            usedPercent: null,
            source: null,
            headroom: null,
          }),
          budgetRow({
            functionName: "can",
            budget: 1000,
            observedMax: 950,
            usedPercent: 95,
            status: "AT RISK",
            source: "firmware",
            headroom: 50,
          }),
        ],
      }),
    );
    expect(text).toContain(
      [
        "## SLA budgets",
        "",
        "_Budgets compare against the observed maximum; they are not WCET bounds._",
        "",
        "| Function | Status | Budget cycles | Observed max | Headroom | Used | Source |",
        "|---|---|---:|---:|---:|---:|---|",
        "| PID | BREACH (fw 3x) | 1000 | 1200 | -200 | 120.0% | celqor |",
        "| can | AT RISK | 1000 | 950 | 50 | 95.0% | firmware |",
        "",
      ].join("\n"),
    );
  });

  it.each([
    [
      "no budgets, firmware breaches",
      [record({ functionName: "a", slaBreaches: 2, budgetCycles: 500 }), record({ functionName: "b" })],
      "## SLA breaches",
      "| a | 500 | 2 | 120 |",
    ],
    ["no budgets, no breaches", [record()], null, null],
  ])("%s", (_name, records, heading, line) => {
    const text = exportMarkdownReport(context({ dump: snapshot(records, kDistinctCounters) }));
    expect(text.includes("## SLA")).toBe(heading !== null);
    if (heading)
      expect(text).toContain(
        `${heading}\n\n| Function | Budget cycles | Breaches | Max cycles |\n|---|---:|---:|---:|\n${line}\n`,
      );
  });

  it("writes the static comparison only with rows", () => {
    expect(exportMarkdownReport(context({ wcetRows: [], wcetNote: "n" }))).not.toContain("Static estimate");
    const text = exportMarkdownReport(
      context({
        wcetNote: "Report est.csv; analysis clock 16,000,000 Hz.",
        wcetRows: [
          staticRow({ functionName: "a" }),
          staticRow({ functionName: "b", severity: "MARGINAL" }),
          staticRow({
            functionName: "c",
            measured: null,
            headroom: null,
            severity: null,
            percent: null,
            status: "NO MEASUREMENT",
          }),
        ],
      }),
    );
    expect(text).toContain(
      [
        "## Static estimate vs. measured maximum",
        "",
        "Report est.csv; analysis clock 16,000,000 Hz.",
        "",
        "_Conditional static estimates, not certified WCET bounds._",
        "",
        "| Function | Measured | Estimate | Headroom | Status |",
        "|---|---:|---:|---:|---|",
        "| a | 1200 | 1000 | -200 | EXCEEDS ESTIMATE (CRITICAL) |",
        "| b | 1200 | 1000 | -200 | EXCEEDS ESTIMATE (MARGINAL) |",
        "| c | — | 1000 | — | NO MEASUREMENT |",
        "",
      ].join("\n"),
    );
  });
});
