// Exported files opened by the programs their users open them with: the Speedscope viewer (from its
// npm package, served locally) for the Speedscope profile and the Chrome trace, and Chromium itself
// for the HTML audit report.
import { readFile } from "node:fs/promises";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { expect, test, type Page } from "@playwright/test";

import { generateStream } from "../bench/stream_gen.ts";
import { buildTimelineSpans, timelineSpanList } from "../src/model/analysis/timeline_spans.ts";
import { exportPerfettoTrace, type TraceSpan } from "../src/model/exports/perfetto_trace.ts";
import { decodeStreamFallback } from "../src/model/formats/prof_stream/decoder.ts";
import { exportHtmlReport, kReportScript } from "../src/model/exports/html_report.ts";
import { speedscopeFromTree, type SpeedscopeTreeNode } from "../src/model/exports/speedscope.ts";
import { kDistinctCounters, record, snapshot } from "../src/model/testing/records.ts";

const viewerDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../node_modules/speedscope/dist/release");
const kViewer = "http://speedscope.test";

/** Serves the viewer and one profile file under kViewer; nothing else is reachable. */
async function openInViewer(page: Page, fileName: string, body: string, view = "sandwich"): Promise<string[]> {
  const log: string[] = [];
  page.on("console", (m) => log.push(`${m.type()}: ${m.text()}`));
  page.on("pageerror", (e) => log.push(`pageerror: ${e.message}`));
  await page.route("**/*", async (route) => {
    const url = new URL(route.request().url());
    if (url.origin !== kViewer) return route.abort();
    if (url.pathname === `/${fileName}`) return route.fulfill({ status: 200, body, contentType: "application/json" });
    const file = path.resolve(viewerDir, decodeURIComponent(url.pathname.slice(1)) || "index.html");
    if (!file.startsWith(viewerDir + path.sep)) return route.fulfill({ status: 404, body: "" });
    try {
      return route.fulfill({
        status: 200,
        body: await readFile(file),
        contentType: file.endsWith(".html")
          ? "text/html"
          : file.endsWith(".js")
            ? "text/javascript"
            : file.endsWith(".css")
              ? "text/css"
              : undefined,
      });
    } catch {
      return route.fulfill({ status: 404, body: "" });
    }
  });
  await page.goto(`${kViewer}/index.html#profileURL=${encodeURIComponent(`${kViewer}/${fileName}`)}&view=${view}`);
  return log;
}

function node(functionName: string, selfCycles: number, children: SpeedscopeTreeNode[] = []): SpeedscopeTreeNode {
  return { functionName, selfCycles, children };
}

/** Console lines in which the viewer reports a failed import or events that do not nest. */
function problems(log: readonly string[]): string[] {
  return log.filter((l) => /^(error|pageerror)|Tried to end|still open|Something went wrong/i.test(l));
}

test("the Speedscope profile loads with its name, frames and weights", async ({ page }) => {
  const tree = [
    node("rtos_start [entrypoint]", 0, [node("taskA", 10, [node("crc32", 3)]), node("taskB", 7, [node("crc32", 4)])]),
    node("std::vector<int>::push_back", 2),
  ];
  const log = await openInViewer(page, "profiler_2a.speedscope.json", speedscopeFromTree(tree, "profiler_2a"));
  await expect(page).toHaveTitle("profiler_2a - speedscope");
  await expect(page.getByText("profiler_2a (self cycles)")).toBeVisible();
  // The sandwich view lists one row per frame: total, self, name.
  const rows = page.locator("table tr:has(td)");
  await expect(rows).toHaveCount(5);
  const table = (
    await rows.evaluateAll((trs) => trs.map((tr) => [...tr.querySelectorAll("td")].map((td) => td.textContent ?? "")))
  ).map(([total, self, name]) => [name, total?.split(" ")[0], self?.split(" ")[0]]);
  expect(table.sort()).toEqual([
    ["crc32", "7", "7"],
    ["rtos_start [entrypoint]", "24", "0"],
    ["std::vector<int>::push_back", "2", "2"],
    ["taskA", "13", "10"],
    ["taskB", "11", "7"],
  ]);
  expect(log).toContain("log: Importing as speedscope json file");
  expect(problems(log)).toEqual([]);
});

const lane = {
  ctx1: { laneId: "ctx-1", laneName: "Task #1", laneCategory: "task" },
  ctx2: { laneId: "ctx-2", laneName: "Task #2", laneCategory: "task" },
  isr: { laneId: "isr-lane", laneName: "Interrupts (ISR)", laneCategory: "isr" },
  sync: { laneId: "sync-lane", laneName: "Kernel Sync / Mutex", laneCategory: "sync" },
} as const;

function span(l: keyof typeof lane, label: string, start: number, end: number, isSlaBreach = false): TraceSpan {
  return {
    ...lane[l],
    label,
    startTicks: start,
    endTicks: end,
    durationTicks: isSlaBreach ? 200 : Math.max(1, end - start),
    isSlaBreach,
  };
}

test("the Chrome trace loads in the viewer with every thread's events nested", async ({ page }) => {
  // What a stream gives in closing order: nested and back-to-back calls, a breach flagged 200 ticks
  // back over the call it ends, crossing interrupts of two contexts, overlapping waits.
  const spans = [
    span("ctx1", "inner", 120, 150),
    span("ctx1", "next", 150, 150),
    span("ctx1", "outer", 100, 150),
    span("ctx1", "after", 150, 333),
    span("ctx1", "SLA BREACH: after", 133, 333, true),
    span("isr", "IRQ #1", 100, 200),
    span("isr", "IRQ #2", 150, 250),
    span("sync", "Wait 0x1 (Task #1)", 100, 300),
    span("sync", "Wait 0x2 (Task #1)", 200, 400),
    span("sync", "Wait 0x1 (Task #2)", 150, 350),
    span("ctx2", "std::vector<int>::push_back", 10, 17),
  ];
  const log = await openInViewer(
    page,
    "profiler_2a.perfetto.json",
    exportPerfettoTrace(spans, 168_000_000),
    "time-ordered",
  );
  await expect(page).toHaveTitle(/speedscope$/);
  await expect.poll(() => log.some((l) => l.includes("Importing as Trace Event Format profile"))).toBe(true);
  // One profile per thread; the selector names the first and counts them all.
  await expect(page.getByText("Celqor (pid 1), Task #1 (tid 1) (1/7)")).toBeVisible();
  expect(problems(log)).toEqual([]);
});

test("a trace of a synthetic RTOS stream loads without a nesting complaint", async ({ page }) => {
  // Six tasks of nested calls, nested interrupts, waits, sleeps and breaches.
  const events = decodeStreamFallback(generateStream({ events: 20_000, perFrame: 0 })).events;
  const trace = exportPerfettoTrace(timelineSpanList(buildTimelineSpans(events, null, null)), 168_000_000);
  const log = await openInViewer(page, "synthetic.perfetto.json", trace, "time-ordered");
  await expect.poll(() => log.some((l) => l.includes("Importing as Trace Event Format profile"))).toBe(true);
  await expect(page.getByText(/^Celqor \(pid 1\), .* \(tid 1\) \(1\/\d+\)$/)).toBeVisible();
  expect(problems(log)).toEqual([]);
});

test("the viewer's check catches events that do not nest", async ({ page }) => {
  // Control: a breach of g at its exit (150) written as a 200-tick complete event reaching back over
  // the start of its caller f (100..300).
  const crossing = JSON.stringify({
    traceEvents: [
      { name: "f", cat: "task", ph: "X", pid: 1, tid: 1, ts: 100, dur: 200 },
      { name: "g", cat: "task", ph: "X", pid: 1, tid: 1, ts: 120, dur: 30 },
      { name: "SLA BREACH: g", cat: "task", ph: "X", pid: 1, tid: 1, ts: 0, dur: 150 },
    ],
  });
  const log = await openInViewer(page, "crossing.json", crossing, "time-ordered");
  await expect.poll(() => problems(log).length).toBeGreaterThan(0);
});

test("the HTML report shows hostile names as text, runs only its own script and prints", async ({ page }) => {
  const hostile = "<img src=x onerror=alert(1)>";
  const records = [hostile, "<script>window.__ran=1</script>", "std::vector<int>::push_back"].map((name, i) =>
    record({ fnAddress: i + 1, functionName: name, callerName: hostile, slaBreaches: 1, totalCycles: 100 - i }),
  );
  const html = exportHtmlReport({
    dump: snapshot(records, kDistinctCounters),
    generatedAt: new Date(),
    sourceLabel: "FILE",
    budgetRows: [],
    wcetRows: [
      {
        functionName: hostile,
        measured: 5,
        estimate: 4,
        status: "EXCEEDS ESTIMATE",
        headroom: -1,
        severity: "CRITICAL",
        percent: -25,
      },
    ],
    wcetNote: `Report ${hostile}.csv; analysis clock not set.`,
  });
  const dialogs: string[] = [];
  page.on("dialog", (d) => {
    dialogs.push(d.message());
    void d.dismiss();
  });
  const violations: string[] = [];
  await page.exposeFunction("__violation", (v: string) => violations.push(v));
  await page.addInitScript(() => {
    const w = window as unknown as { __prints: number; print: () => void; __violation: (v: string) => void };
    w.__prints = 0;
    w.print = () => {
      w.__prints++;
    };
    document.addEventListener("securitypolicyviolation", (e) =>
      w.__violation(`${e.violatedDirective} ${e.blockedURI}`),
    );
  });
  const requests: string[] = [];
  await page.route("**/*", (route) => {
    requests.push(route.request().url());
    const url = new URL(route.request().url());
    if (url.href === "http://report.test/report.html")
      return route.fulfill({ status: 200, body: html, contentType: "text/html; charset=utf-8" });
    return route.abort();
  });
  await page.goto("http://report.test/report.html");

  await expect(page.getByText(hostile).first()).toBeVisible();
  await expect(page.getByText("std::vector<int>::push_back").first()).toBeVisible();
  expect(await page.locator("img, svg, iframe, object, embed").count()).toBe(0);
  expect(await page.evaluate(() => [...document.scripts].map((s) => s.textContent))).toEqual([kReportScript]);
  expect(await page.evaluate(() => (window as unknown as { __ran?: number }).__ran)).toBeUndefined();

  await page.getByRole("button", { name: "Print / Save PDF" }).click();
  expect(await page.evaluate(() => (window as unknown as { __prints: number }).__prints)).toBe(1);
  await page.emulateMedia({ media: "print" });
  await expect(page.getByRole("button", { name: "Print / Save PDF" })).toBeHidden();

  expect(dialogs).toEqual([]);
  expect(violations).toEqual([]);
  expect(requests).toEqual(["http://report.test/report.html"]);
});

test("the report's policy blocks a script it does not name", async ({ page }) => {
  // Control: the same document with one foreign inline script added; the policy must stop it.
  const html = exportHtmlReport({
    dump: snapshot([record()], kDistinctCounters),
    generatedAt: new Date(),
    sourceLabel: "FILE",
    budgetRows: [],
  }).replace("</body>", "<script>document.title = 'ran';</script></body>");
  await page.route("**/*", (route) => route.fulfill({ status: 200, body: html, contentType: "text/html" }));
  await page.goto("http://report.test/report.html");
  await expect(page).toHaveTitle(/^Celqor Audit Report/);
});
