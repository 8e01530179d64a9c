// Time of each export on a snapshot of 65,535 caller edges (the largest a PROF-BIN dump holds), and of
// the Chrome trace of a 1,000,000-event stream. Each figure is the median of a few runs of the whole
// export, from the records (or the decoded events) to the finished text or bytes.
//
// Targets: each export of the snapshot ≤ 1 s; the Chrome trace ≤ 3 s.

import { expect, it } from "vitest";

import { evaluateBudgets } from "../src/model/analysis/budgets.ts";
import { buildCallTreeDetailed } from "../src/model/analysis/call_tree.ts";
import { buildTimelineSpans, timelineSpanList } from "../src/model/analysis/timeline_spans.ts";
import { writeProfBinV5 } from "../src/model/formats/prof_bin/writer.ts";
import { decodeStreamFallback } from "../src/model/formats/prof_stream/decoder.ts";
import type { MetricRecord, ParsedDump } from "../src/model/formats/records.ts";
import { buildPerfettoTrace, exportPerfettoTrace } from "../src/model/exports/perfetto_trace.ts";
import { exportHtmlReport } from "../src/model/exports/html_report.ts";
import { exportMarkdownReport } from "../src/model/exports/markdown_report.ts";
import { exportMetricsCsv } from "../src/model/exports/metrics_csv.ts";
import { exportTelemetryJson } from "../src/model/exports/telemetry_json.ts";
import { traceNestingViolations } from "../src/model/exports/trace_nesting.ts";
import { speedscopeFromTree } from "../src/model/exports/speedscope.ts";
import { snapshot } from "../src/model/testing/records.ts";
import { generateStream, xorshift32 } from "./stream_gen.ts";

function bigSnapshot(): ParsedDump {
  const next = xorshift32(5);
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
  return snapshot(records, { probeOverhead: 12, nestedOverhead: 20, sessionId: 0x92c798b0 });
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
  const pageBudgets = new Map<string, number>();
  const reportFor = () => ({
    dump,
    generatedAt: new Date(),
    sourceLabel: "FILE",
    budgetRows: evaluateBudgets(dump.records, pageBudgets, 90),
  });
  // The timeline benchmark's synthetic stream: nested calls on six tasks, interrupts, waits, sleeps
  // and breaches, decoded as at import (decoding is not part of the export).
  const events = decodeStreamFallback(generateStream({ events: 1_000_000, perFrame: 0 })).events;
  const spans = timelineSpanList(buildTimelineSpans(events, null, null));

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
  measure("Markdown report (with budget rows)", "65,535 records", 1000, () => exportMarkdownReport(reportFor()));
  measure("HTML report (with budget rows)", "65,535 records", 1000, () => exportHtmlReport(reportFor()));
  const tree = buildCallTreeDetailed(dump.records);
  measure(
    "Speedscope (call tree + profile)",
    `65,535 records, ${tree.nodeCount.toLocaleString("en-US")} nodes`,
    1000,
    () => speedscopeFromTree(buildCallTreeDetailed(dump.records).roots, "profiler_92c798b0"),
  );
  measure(
    "Chrome trace (spans + trace)",
    `${events.length.toLocaleString("en-US")} events`,
    3000,
    () => exportPerfettoTrace(timelineSpanList(buildTimelineSpans(events, null, null)), 168_000_000),
    3,
  );

  expect(exportTelemetryJson(dump).ok).toBe(true);
  expect(traceNestingViolations(buildPerfettoTrace(spans, 168_000_000).traceEvents)).toEqual([]);

  const widths = table[0]?.map((_, c) => Math.max(...table.map((r) => (r[c] as string).length))) ?? [];
  console.log(
    "\n" + table.map((r) => r.map((cell, c) => cell.padEnd(widths[c] as number)).join("  ")).join("\n") + "\n",
  );
  // Figures on a shared machine vary with its load; set CELQOR_BENCH_STRICT=1 to fail on a miss.
  if (misses.length > 0) console.log(`targets missed: ${misses.join(", ")}`);
  if (process.env.CELQOR_BENCH_STRICT === "1") expect(misses).toEqual([]);
});
