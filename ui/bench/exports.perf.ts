// Time of each export on a snapshot of 65,535 caller edges (the largest a PROF-BIN dump holds), and of
// the Chrome trace of a 1,000,000-event stream. Each figure is the median of a few runs of the whole
// export, from the records (or spans) to the finished text or bytes.
//
// Targets: each export of the snapshot ≤ 1 s; the Chrome trace ≤ 3 s.

import { expect, it } from "vitest";

import { writeProfBinV5 } from "../src/model/formats/prof_bin/writer.ts";
import type { MetricRecord, ParsedDump } from "../src/model/formats/records.ts";
import { buildPerfettoTrace, exportPerfettoTrace, type TraceSpan } from "../src/model/exports/chrome_trace.ts";
import { exportHtmlReport } from "../src/model/exports/html_report.ts";
import { exportMarkdownReport } from "../src/model/exports/markdown_report.ts";
import { exportMetricsCsv } from "../src/model/exports/metrics_csv.ts";
import type { ReportBudgetRow } from "../src/model/exports/report_context.ts";
import { exportTelemetryJson } from "../src/model/exports/telemetry_json.ts";
import { traceNestingViolations } from "../src/model/exports/trace_nesting.ts";
import { speedscopeFromTree, type SpeedscopeTreeNode } from "../src/model/exports/speedscope.ts";

/** xorshift32: the same inputs on every run. */
function rng(seed: number): () => number {
  let s = seed >>> 0 || 1;
  return () => {
    s ^= s << 13;
    s >>>= 0;
    s ^= s >>> 17;
    s ^= s << 5;
    s >>>= 0;
    return s;
  };
}

function bigSnapshot(): ParsedDump {
  const next = rng(5);
  const records: MetricRecord[] = [];
  const functions = 4096;
  for (let i = 0; i < 65535; i++) {
    const fn = i % functions;
    const caller = next() % functions;
    const calls = 1 + (next() % 5000);
    const min = 10 + (next() % 200);
    const max = min + (next() % 100_000);
    const avg = min + (max - min) / 3;
    records.push({
      fnAddress: 0x08000000 + 64 * fn,
      callerSite: i < functions ? 0 : 0x08000000 + 64 * caller + 12,
      functionName: `ns_${fn % 17}::Worker<int>::step_${fn}`,
      callerName: i < functions ? "<root>" : `ns_${caller % 17}::Worker<int>::step_${caller}+0xc`,
      sourceLocation: `src/worker_${fn % 50}.cpp:${fn}`,
      callCount: calls,
      totalCycles: Math.round(avg * calls),
      minCycles: min,
      maxCycles: max,
      avgCycles: avg,
      jitterCycles: max - min,
      stddevCycles: (max - min) / 5,
      p50Cycles: Math.round(avg),
      p99Cycles: max - 1,
      buckets: [0, 1, 2, 3, 4, 5, 6, next() % 7].map((c) => (c * calls) % 65535),
      budgetCycles: fn % 3 === 0 ? max + 100 : undefined,
      slaBreaches: fn % 11 === 0 ? 1 : undefined,
    });
  }
  return {
    header: {
      version: 5, recordCount: records.length, frequency: 168_000_000, droppedFunctions: 0, stackOverflows: 0,
      unmatchedExits: 0, staleFrames: 0, contextOverflows: 0, timeMode: 0, timeModeName: "wall", headerFlags: 0,
      headerSize: 32, probeOverhead: 12, nestedOverhead: 20, sessionId: 0x92c798b0,
    },
    records,
    trailerCrc32: 0,
    crcValid: true,
  };
}

function budgetRows(dump: ParsedDump): ReportBudgetRow[] {
  const byName = new Map<string, ReportBudgetRow>();
  for (const r of dump.records) {
    const row = byName.get(r.functionName);
    if (row) row.observedMax = Math.max(row.observedMax, r.maxCycles);
    else {
      const budget = r.budgetCycles ?? null;
      byName.set(r.functionName, { functionName: r.functionName, budget, observedMax: r.maxCycles, firmwareBreaches: 0, usedPercent: null, status: budget === null ? "NO BUDGET" : "OK", source: budget === null ? null : "celqor", headroom: null });
    }
  }
  for (const row of byName.values()) {
    if (row.budget === null) continue;
    row.headroom = row.budget - row.observedMax;
    row.usedPercent = (row.observedMax / row.budget) * 100;
    row.status = row.observedMax > row.budget ? "BREACH" : "OK";
  }
  return [...byName.values()];
}

/** A tree of the shape the call tree gives a large snapshot: roots fanning out four levels deep. */
function bigTree(): SpeedscopeTreeNode[] {
  const next = rng(9);
  let made = 0;
  const grow = (depth: number): SpeedscopeTreeNode => {
    made++;
    const children: SpeedscopeTreeNode[] = [];
    if (depth < 4) for (let i = 0; i < 15 && made < 65535; i++) children.push(grow(depth + 1));
    return { functionName: `ns::step_${next() % 4096}`, selfCycles: next() % 100_000, children };
  };
  const roots: SpeedscopeTreeNode[] = [];
  while (made < 65535) roots.push(grow(0));
  return roots;
}

/** Spans as a 1,000,000-event stream gives them: nested calls on 8 contexts, interrupts, waits, sleeps. */
function bigSpans(events: number): TraceSpan[] {
  const next = rng(11);
  const spans: TraceSpan[] = [];
  let t = 0;
  while (spans.length * 2 < events) {
    const ctx = next() % 8;
    const start = t;
    const inner = 1 + (next() % 4);
    for (let i = 0; i < inner; i++) {
      const s = t + 1 + i * 10;
      spans.push({ label: `fn_${next() % 4096}`, laneId: `ctx-${ctx}`, laneName: `Task #${ctx}`, laneCategory: "task", startTicks: s, endTicks: s + 8, durationTicks: 8, isSlaBreach: false });
    }
    t += inner * 10 + 5;
    spans.push({ label: `fn_${next() % 4096}`, laneId: `ctx-${ctx}`, laneName: `Task #${ctx}`, laneCategory: "task", startTicks: start, endTicks: t, durationTicks: t - start, isSlaBreach: false });
    if (next() % 8 === 0) spans.push({ label: `IRQ #${next() % 32}`, laneId: "isr-lane", laneName: "Interrupts (ISR)", laneCategory: "isr", startTicks: t, endTicks: t + 3, durationTicks: 3, isSlaBreach: false });
    if (next() % 16 === 0) spans.push({ label: `Wait 0x${(next() % 8).toString(16)} (Task #${ctx})`, laneId: "sync-lane", laneName: "Kernel Sync / Mutex", laneCategory: "sync", startTicks: start, endTicks: t + 20, durationTicks: t + 20 - start, isSlaBreach: false });
    if (next() % 64 === 0) spans.push({ label: "SLA BREACH: fn", laneId: `ctx-${ctx}`, laneName: `Task #${ctx}`, laneCategory: "task", startTicks: Math.max(0, t - 200), endTicks: t, durationTicks: 200, isSlaBreach: true });
    t += 10;
  }
  return spans;
}

function median(run: () => unknown, runs: number): number {
  const times: number[] = [];
  for (let i = 0; i < runs; i++) {
    const t0 = performance.now();
    run();
    times.push(performance.now() - t0);
  }
  times.sort((a, b) => a - b);
  return times[Math.floor(times.length / 2)] as number;
}

it("exports within their time targets", () => {
  const dump = bigSnapshot();
  const rows = budgetRows(dump);
  const context = { dump, generatedAt: new Date(), sourceLabel: "FILE", budgetRows: rows };
  const tree = bigTree();
  const spans = bigSpans(1_000_000);

  const table: string[][] = [["export", "input", "median", "target"]];
  const misses: string[] = [];
  const measure = (label: string, input: string, targetMs: number, run: () => unknown, runs = 5) => {
    const ms = median(run, runs);
    table.push([label, input, `${ms.toFixed(0)} ms`, `<= ${targetMs} ms`]);
    if (ms > targetMs) misses.push(label);
  };
  measure("PROF-BIN v5", "65,535 records", 1000, () => writeProfBinV5(dump));
  measure("metrics CSV", "65,535 records", 1000, () => exportMetricsCsv(dump.records, dump.header.frequency));
  measure("telemetry JSON", "65,535 records", 1000, () => exportTelemetryJson(dump));
  measure("Markdown report", "65,535 records", 1000, () => exportMarkdownReport(context));
  measure("HTML report", "65,535 records", 1000, () => exportHtmlReport(context));
  measure("Speedscope (tree walk)", "65,535 nodes", 1000, () => speedscopeFromTree(tree, "profiler_92c798b0"));
  measure("Chrome trace", `${spans.length.toLocaleString("en-US")} spans`, 3000, () => exportPerfettoTrace(spans, 168_000_000), 3);

  expect(exportTelemetryJson(dump).ok).toBe(true);
  expect(traceNestingViolations(buildPerfettoTrace(spans, 168_000_000).traceEvents)).toEqual([]);

  const widths = table[0]?.map((_, c) => Math.max(...table.map((r) => (r[c] as string).length))) ?? [];
  console.log("\n" + table.map((r) => r.map((cell, c) => cell.padEnd(widths[c] as number)).join("  ")).join("\n") + "\n");
  // Figures on a shared machine vary with its load; set CELQOR_BENCH_STRICT=1 to fail on a miss.
  if (misses.length > 0) console.log(`targets missed: ${misses.join(", ")}`);
  if (process.env.CELQOR_BENCH_STRICT === "1") expect(misses).toEqual([]);
});
