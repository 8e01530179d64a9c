// Speed of the metrics table, budgets panel and jitter view with a 65,535-record PROF-BIN v5
// snapshot, in Chromium. Prints the figures; asserts nothing about time.
//
//   cd ui && ../tools/build-ui.sh && npx playwright test -c bench/playwright.config.ts metrics
//
// Targets: metrics first draw ≤ 300 ms after the snapshot is set; a sort click and a filter keystroke
// ≤ 100 ms to the next painted frame; wheel scrolling top to bottom with p95 frame time ≤ 16.7 ms;
// budgets panel and jitter view first draw ≤ 300 ms. The DOM node count of the metrics view must
// not grow with the record count.
//
// "To the next painted frame" is measured in the page: from just before the input event to a task
// queued from the requestAnimationFrame callback that follows it, which runs after that frame's paint.

import { loadavg } from "node:os";
import { fileURLToPath } from "node:url";

import type { Page } from "@playwright/test";

import { kOrigin, test } from "../e2e/serve.ts";
import { writeProfBinV5 } from "../src/model/formats/prof_bin/writer.ts";
import type { MetricRecord } from "../src/model/formats/records.ts";
import { record, snapshot } from "../src/model/testing/records.ts";
import { rng } from "./stream_gen.ts";

const kRecords = 65_535;
const kRepeats = 5;

function bigSnapshot(): Uint8Array {
  const next = rng(0x5eed);
  const records: MetricRecord[] = [];
  for (let i = 0; i < kRecords; i++) {
    const calls = 1 + Math.floor(next() * 100_000);
    const min = 10 + Math.floor(next() * 2_000);
    const max = min + Math.floor(next() * 200_000);
    const buckets = Array.from({ length: 8 }, () => (next() < 0.5 ? 0 : Math.floor(next() * 5_000)));
    records.push(
      record({
        fnAddress: 0x08000000 + i * 16,
        callerSite: next() < 0.2 ? 0 : 0x08000000 + Math.floor(next() * kRecords) * 16 + 5,
        callCount: calls,
        totalCycles: calls * Math.floor((min + max) / 2),
        minCycles: min,
        maxCycles: max,
        buckets,
      }),
    );
  }
  return writeProfBinV5(snapshot(records, { probeOverhead: 12, nestedOverhead: 4, sessionId: 0xbe5c4 }));
}

type Act = { kind: "tab"; caption: string } | { kind: "sort"; header: string } | { kind: "filter"; text: string };

/** Does `act` in the page and answers the milliseconds until the frame after it was painted. */
async function toNextPaint(page: Page, act: Act): Promise<number> {
  return page.evaluate(async (a) => {
    const t0 = performance.now();
    if (a.kind === "tab") {
      const tabs = [...document.querySelectorAll<HTMLButtonElement>('nav[aria-label="Analysis views"] button')];
      tabs.find((b) => (b.textContent ?? "").startsWith(a.caption))?.click();
    } else if (a.kind === "sort") {
      document.querySelector<HTMLButtonElement>(`button[aria-label="Sort by ${a.header}"]`)?.click();
    } else {
      const input = document.querySelector<HTMLInputElement>('input[aria-label="Filter metrics"]');
      if (input) {
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")?.set?.call(input, a.text);
        input.dispatchEvent(new Event("input", { bubbles: true }));
      }
    }
    await new Promise<void>((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    return performance.now() - t0;
  }, act);
}

const median = (xs: number[]): number => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)] as number;
const pct = (xs: number[], p: number): number => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.ceil((p / 100) * s.length) - 1)] as number;
};

const clickTab = (caption: string): Act => ({ kind: "tab", caption });
const clickSort = (header: string): Act => ({ kind: "sort", header });
const typeFilter = (text: string): Act => ({ kind: "filter", text });

const domCount = (page: Page) =>
  page.evaluate(() => ({
    page: document.querySelectorAll("*").length,
    metrics: document.querySelector(".metrics-panel")?.querySelectorAll("*").length ?? 0,
  }));

test("metrics, budgets and jitter views with 65,535 records", async ({ page, errors }) => {
  const loadStart = loadavg()[0] ?? 0;
  const bytes = Buffer.from(bigSnapshot());
  const rows: [string, string, string][] = [];
  const row = (what: string, value: string, target = "") => rows.push([what, value, target]);

  await page.goto(`${kOrigin}/`);
  // The same page with a six-record dump first, for the DOM node count without records.
  await page
    .locator('input[data-picker="snapshot"]')
    .setInputFiles(fileURLToPath(new URL("../../testdata/dump/v5_records.bin", import.meta.url)));
  await page
    .getByRole("button", { name: /^Inspect / })
    .first()
    .waitFor();
  const small = await domCount(page);

  const t0 = Date.now();
  await page
    .locator('input[data-picker="snapshot"]')
    .setInputFiles({ name: "big.bin", mimeType: "application/octet-stream", buffer: bytes });
  await page.getByText(/^Loaded big\.bin/).waitFor();
  await page
    .getByRole("button", { name: /^Inspect 0x08/ })
    .first()
    .waitFor();
  row("import of the 3 MB file to the table on screen (decode included)", `${Date.now() - t0} ms`);
  const big = await domCount(page);

  const firsts: number[] = [];
  for (let i = 0; i < kRepeats; i++) {
    await toNextPaint(page, clickTab("History"));
    firsts.push(await toNextPaint(page, clickTab("Metrics")));
  }
  row("metrics view first draw (snapshot set), median", `${median(firsts).toFixed(1)} ms`, "≤ 300 ms");

  const sorts: [string, number][] = [];
  for (const header of [
    "Function",
    "Caller Edge",
    "Calls",
    "Total",
    "Avg",
    "Min",
    "Max / WCET",
    "p99 est.",
    "Jitter (+Δ / est. σ)",
  ]) {
    const times: number[] = [];
    for (let i = 0; i < 2; i++) times.push(await toNextPaint(page, clickSort(header)));
    sorts.push([header, Math.max(...times)]);
  }
  row(
    "sort click to next frame, worst column (each clicked twice)",
    `${Math.max(...sorts.map((s) => s[1])).toFixed(1)} ms`,
    "≤ 100 ms",
  );
  row("  per column", sorts.map(([h, t]) => `${h} ${t.toFixed(0)}`).join(" · "));

  const keys: number[] = [];
  const typed = "0x0800fff";
  for (let n = 1; n <= typed.length; n++) keys.push(await toNextPaint(page, typeFilter(typed.slice(0, n))));
  for (let n = typed.length - 1; n >= 0; n--) keys.push(await toNextPaint(page, typeFilter(typed.slice(0, n))));
  row(
    "filter keystroke to next frame, worst of typing and erasing 9 keys",
    `${Math.max(...keys).toFixed(1)} ms`,
    "≤ 100 ms",
  );
  row("  median keystroke", `${median(keys).toFixed(1)} ms`);

  // Wheel scrolling from the top to the bottom of the table: 1,400 wheel events of 2,400 px, so that
  // every frame shows rows that were not in the DOM before; then notch by notch (120 px) for a while.
  const startFrames = () =>
    page.evaluate(() => {
      const w = window as unknown as { __frames: number[]; __stop: boolean };
      w.__frames = [];
      w.__stop = false;
      const tick = (t: number) => {
        w.__frames.push(t);
        if (!w.__stop) requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
    });
  const stopFrames = async (): Promise<number[]> => {
    const frames = await page.evaluate(() => {
      const w = window as unknown as { __frames: number[]; __stop: boolean };
      w.__stop = true;
      return w.__frames;
    });
    return frames.slice(1).map((t, i) => t - (frames[i] as number));
  };
  const box = await page.locator(".metrics-scroll").boundingBox();
  if (!box) throw new Error("no table");
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await startFrames();
  let events = 0;
  for (;;) {
    await page.mouse.wheel(0, 2400);
    events++;
    const done = await page.evaluate(() => {
      const el = document.querySelector(".metrics-scroll") as HTMLElement;
      return el.scrollTop + el.clientHeight >= el.scrollHeight - 2;
    });
    if (done || events > 5000) break;
  }
  const deltas = await stopFrames();
  row(
    `wheel scroll top to bottom (${events} wheel events of 2,400 px, ${deltas.length} frames): frame time p95`,
    `${pct(deltas, 95).toFixed(1)} ms`,
    "≤ 16.7 ms",
  );
  const late = (xs: number[]) => `${((xs.filter((d) => d > 17).length / xs.length) * 100).toFixed(1)} %`;
  row(
    "  frame time p50 / p99 / max",
    `${pct(deltas, 50).toFixed(1)} / ${pct(deltas, 99).toFixed(1)} / ${Math.max(...deltas).toFixed(1)} ms`,
  );
  row("  frames longer than one 60 Hz interval", late(deltas));
  await page.evaluate(() => {
    (document.querySelector(".metrics-scroll") as HTMLElement).scrollTop = 0;
  });
  await startFrames();
  for (let i = 0; i < 600; i++) await page.mouse.wheel(0, 120);
  const notches = await stopFrames();
  row(
    `wheel scroll by 600 notches of 120 px (${notches.length} frames): frame time p95`,
    `${pct(notches, 95).toFixed(1)} ms`,
    "≤ 16.7 ms",
  );
  row("  frames longer than one 60 Hz interval", late(notches));
  const scrolled = await domCount(page);

  const budgets: number[] = [];
  const jitter: number[] = [];
  for (let i = 0; i < kRepeats; i++) {
    await toNextPaint(page, clickTab("History"));
    budgets.push(await toNextPaint(page, clickTab("Budgets")));
    await toNextPaint(page, clickTab("History"));
    jitter.push(await toNextPaint(page, clickTab("Jitter")));
  }
  row("budgets panel first draw, median", `${median(budgets).toFixed(1)} ms`, "≤ 300 ms");
  row("jitter view first draw, median", `${median(jitter).toFixed(1)} ms`, "≤ 300 ms");
  row(
    "DOM nodes, metrics panel: 6 records / 65,535 records / after scrolling",
    `${small.metrics} / ${big.metrics} / ${scrolled.metrics}`,
  );
  row("DOM nodes, whole page: 6 records / 65,535 records", `${small.page} / ${big.page}`);

  row(
    "machine load average (1 min) at start / end, 8 cores shared",
    `${loadStart.toFixed(1)} / ${(loadavg()[0] ?? 0).toFixed(1)}`,
  );
  const width = Math.max(...rows.map((r) => r[0].length));
  if (errors.length > 0) console.log("page errors:", errors);
  console.log("\n" + rows.map(([a, b, c]) => `${a.padEnd(width)}  ${b.padStart(10)}  ${c}`).join("\n") + "\n");
});
