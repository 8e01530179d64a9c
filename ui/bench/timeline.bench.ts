// The timeline view at scale, in Chromium with the built page:
//   ../tools/build-ui.sh && npx playwright test -c bench/playwright.config.ts timeline
//
// Streams: 1,000,000 events in STFR frames (about 8 MiB) and the most a single 4 MiB capture holds
// (524,288 loose events). Each is opened through the Open menu like a user would, then:
// - the worker's job: from the page's request to the worker's answer (decoding the file, span
//   building, lanes and the drawing index, the buffers' moves), and within it the "timeline: spans"
//   and "timeline: index" User Timing measures (span building, then lanes and the drawing index),
//   taken in the worker and again in the page's timeline; target <= 1 s for the two together;
// - open to first draw: from handing the file to the picker until the frame after the view appears
//   (reading the file, the worker's job, first render; includes the test driver);
// - frame time while zooming and panning continuously (wheel zoom in and out at random points,
//   Shift+wheel and horizontal-wheel pans, the pointer hovering at each step), one input per frame:
//   * wall (a paced pass, one input every other frame): the main-thread time of the step (input
//     handling and the React render it causes), of the animation-frame callbacks (the canvas draw)
//     and of the rendering steps after them (layout, paint, canvas raster), waiting for the display
//     not counted;
//   * cpu (a traced pass, one input every frame): per rendered frame, the main-thread CPU time (thread time) of
//     the frame's task and of the tasks since the previous frame, which other processes on a busy
//     machine do not inflate;
//   target p95 <= 16.7 ms;
// - longest task during the interaction: Long Tasks API (tasks over 50 ms, wall) and the trace's
//   longest main-thread task (cpu); target: none over 50 ms;
// - JS heap used with the stream loaded, after a forced garbage collection.
// CELQOR_BENCH_STRICT=1 turns a missed target into a failure (on the cpu figures).

import { writeFileSync } from "node:fs";

import { serveDist, kOrigin } from "../e2e/serve.ts";
import { expect, test } from "@playwright/test";
import type { CDPSession, Page } from "@playwright/test";

import { generateStream } from "./stream_gen.ts";

interface Figures {
  stream: string;
  bytes: number;
  events: number;
  spans: number;
  workerMs: number;
  spansMs: number;
  indexMs: number;
  openToDrawMs: number;
  steps: number;
  wall: { p50: number; p95: number; max: number };
  cpu: { p50: number; p95: number; max: number };
  longTasksOver50: number;
  longestTaskCpuMs: number;
  heapBaseMiB: number;
  heapLoadedMiB: number;
}

interface TraceEvent {
  name: string;
  ph: string;
  ts: number;
  dur?: number;
  tdur?: number;
  tid: number;
  pid: number;
  args?: { data?: { message?: string } };
}

const strict = process.env.CELQOR_BENCH_STRICT === "1";
const results: Figures[] = [];

function stats(values: number[]): { p50: number; p95: number; max: number } {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (p: number): number =>
    sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil((p / 100) * sorted.length) - 1))] ?? 0;
  return { p50: at(50), p95: at(95), max: sorted[sorted.length - 1] ?? 0 };
}

async function heapMiB(page: Page): Promise<number> {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("HeapProfiler.collectGarbage");
  const usage = await cdp.send("Runtime.getHeapUsage");
  await cdp.detach();
  return usage.usedSize / (1024 * 1024);
}

/** Wraps requestAnimationFrame so the work of each callback is summed, and records long tasks. */
const kInstrument = (): void => {
  const w = window as unknown as {
    __rafWork: number[];
    __long: { start: number; duration: number }[];
    __jobs: number[];
  };
  w.__rafWork = [];
  w.__long = [];
  // Each job's time from its request to the worker's answer.
  w.__jobs = [];
  const post = Worker.prototype.postMessage as (this: Worker, message: unknown, transfer: Transferable[]) => void;
  Worker.prototype.postMessage = function (this: Worker, message: unknown, transfer?: unknown): void {
    const start = performance.now();
    this.addEventListener("message", () => w.__jobs.push(performance.now() - start), { once: true });
    post.call(this, message, transfer as Transferable[]);
  };
  const raf = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback: FrameRequestCallback): number =>
    raf((t) => {
      const start = performance.now();
      try {
        callback(t);
      } finally {
        w.__rafWork.push(performance.now() - start);
      }
    });
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) w.__long.push({ start: e.startTime, duration: e.duration });
  }).observe({ type: "longtask", buffered: true });
};

/**
 * One input per frame: zoom in, pan both ways and zoom out at random points, the pointer hovering
 * each time. Each step starts with a trace time stamp "step", the last is followed by "end".
 */
async function interact(
  page: Page,
  cycles: number,
  paced: boolean,
): Promise<{ wall: number[]; long: { start: number; duration: number }[] }> {
  return page.evaluate(
    async ({ cycles, paced }) => {
      const w = window as unknown as { __rafWork: number[]; __long: { start: number; duration: number }[] };
      const canvas = document.querySelector(".tl-canvas") as HTMLCanvasElement;
      const rect = canvas.getBoundingClientRect();
      const plot = rect.width - 226;
      const frame = (): Promise<void> => new Promise((done) => requestAnimationFrame(() => done()));
      const flush = (): Promise<void> =>
        new Promise((done) => {
          const channel = new MessageChannel();
          channel.port1.onmessage = () => done();
          channel.port2.postMessage(0);
        });
      let seed = 12345;
      const random = (): number => (seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) / 4294967296;
      const steps: WheelEventInit[] = [];
      for (let c = 0; c < cycles; c++) {
        const depth = c % 3 === 2 ? 24 : 16;
        for (let i = 0; i < depth; i++) steps.push({ deltaY: -100 });
        for (let i = 0; i < 16; i++)
          steps.push(
            i % 2 === 0
              ? { deltaY: random() < 0.5 ? -120 : 120, shiftKey: true }
              : { deltaX: random() < 0.5 ? -80 : 80 },
          );
        for (let i = 0; i < depth; i++) steps.push({ deltaY: 100 });
      }
      const since = performance.now();
      const wall: number[] = [];
      // Unpaced, each step starts right after the previous frame has been rendered (the message
      // below), so every frame has an input. Paced, a frame without input lies between two steps, so
      // the work a step causes can be timed on its own.
      await frame();
      for (const init of steps) {
        const x = rect.left + 210 + random() * plot;
        const y = rect.top + 28 + random() * (rect.height - 36);
        if (paced) await frame();
        console.timeStamp("step");
        const t0 = performance.now();
        canvas.dispatchEvent(
          new PointerEvent("pointermove", {
            clientX: x,
            clientY: y,
            bubbles: true,
            pointerId: 1,
            pointerType: "mouse",
          }),
        );
        canvas.dispatchEvent(
          new WheelEvent("wheel", { ...init, clientX: x, clientY: y, bubbles: true, cancelable: true }),
        );
        await flush();
        const handling = performance.now() - t0;
        w.__rafWork.length = 0;
        // The animation-frame callbacks (the draw first) and, from the last of them to a message
        // posted there, the rendering steps that follow.
        const rendering = await new Promise<number>((done) =>
          requestAnimationFrame(() => {
            const start = performance.now();
            const channel = new MessageChannel();
            channel.port1.onmessage = () => done(performance.now() - start);
            channel.port2.postMessage(0);
          }),
        );
        wall.push(handling + w.__rafWork.reduce((a, b) => a + b, 0) + rendering);
      }
      console.timeStamp("end");
      return { wall, long: w.__long.filter((e) => e.start >= since) };
    },
    { cycles, paced },
  );
}

/**
 * Main-thread CPU time per rendered frame during the interaction, and the longest main-thread task.
 * A frame's time is that of the top-level task that renders it (animation-frame callbacks, layout,
 * paint, canvas raster) and of every top-level task since the previous one (input handling, React
 * renders), as thread time.
 */
function cpuPerFrame(events: TraceEvent[]): { perFrame: number[]; longest: number } {
  const marks = events.filter(
    (e) => e.name === "TimeStamp" && (e.args?.data?.message === "step" || e.args?.data?.message === "end"),
  );
  if (marks.length < 2) return { perFrame: [], longest: 0 };
  const { pid, tid } = marks[0] as TraceEvent;
  const from = Math.min(...marks.map((m) => m.ts));
  const to = Math.max(...marks.map((m) => m.ts));
  const onMain = (e: TraceEvent): boolean => e.pid === pid && e.tid === tid && e.ph === "X" && e.dur !== undefined;
  const tasks = events
    .filter((e) => onMain(e) && e.name === "ThreadControllerImpl::RunTask")
    .sort((a, b) => a.ts - b.ts);
  const top: TraceEvent[] = [];
  let openEnd = -Infinity;
  for (const t of tasks) {
    if (t.ts < openEnd) continue;
    top.push(t);
    openEnd = t.ts + (t.dur as number);
  }
  const frameStarts = events
    .filter((e) => onMain(e) && (e.name === "PrePaint" || e.name === "Layerize"))
    .map((e) => e.ts)
    .sort((a, b) => a - b);
  const isFrameTask = (t: TraceEvent): boolean => {
    const end = t.ts + (t.dur as number);
    let lo = 0;
    let hi = frameStarts.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if ((frameStarts[mid] as number) < t.ts) lo = mid + 1;
      else hi = mid;
    }
    return lo < frameStarts.length && (frameStarts[lo] as number) <= end;
  };
  const perFrame: number[] = [];
  let pending = 0;
  let longest = 0;
  for (const t of top) {
    if (t.ts < from || t.ts > to) continue;
    const cpu = (t.tdur ?? t.dur ?? 0) / 1000;
    longest = Math.max(longest, cpu);
    pending += cpu;
    if (isFrameTask(t)) {
      perFrame.push(pending);
      pending = 0;
    }
  }
  return { perFrame, longest };
}

async function traced<T>(page: Page, body: () => Promise<T>): Promise<{ value: T; events: TraceEvent[] }> {
  const cdp: CDPSession = await page.context().newCDPSession(page);
  const events: TraceEvent[] = [];
  cdp.on("Tracing.dataCollected", (d) => events.push(...(d.value as unknown as TraceEvent[])));
  await cdp.send("Tracing.start", { categories: "devtools.timeline,toplevel", transferMode: "ReportEvents" });
  const value = await body();
  const complete = new Promise((done) => cdp.once("Tracing.tracingComplete", done));
  await cdp.send("Tracing.end");
  await complete;
  await cdp.detach();
  return { value, events };
}

async function run(page: Page, name: string, bytes: Uint8Array, fileName: string): Promise<void> {
  await page.addInitScript(kInstrument);
  await serveDist(page);
  await page.goto(`${kOrigin}/`);
  const heapBase = await heapMiB(page);

  await page.getByRole("button", { name: "Open", exact: true }).click();
  const chooser = page.waitForEvent("filechooser");
  await page.getByRole("button", { name: "Timeline (.stream / .stfr)" }).click();
  const picker = await chooser;
  const opened = await page.evaluate(() => performance.now());
  await picker.setFiles({ name: fileName, mimeType: "application/octet-stream", buffer: Buffer.from(bytes) });
  await expect(page.locator(".tl-canvas")).toBeVisible({ timeout: 120_000 });
  const drawn = await page.evaluate(
    () =>
      new Promise<number>((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now())))),
  );

  const measure = await page.evaluate(() => {
    const jobs = (window as unknown as { __jobs: number[] }).__jobs;
    const events = /: (\d+) events/.exec(document.querySelector(".status-text")?.textContent ?? "");
    const spans = / of (\d+)$/.exec(document.querySelector(".tl-pager-text")?.textContent ?? "");
    const spansMeasure = performance.getEntriesByName("timeline: spans").pop();
    const indexMeasure = performance.getEntriesByName("timeline: index").pop();
    return jobs.length > 0 && events && spans && spansMeasure && indexMeasure
      ? {
          workerMs: jobs[0] as number,
          spansMs: spansMeasure.duration,
          indexMs: indexMeasure.duration,
          events: Number(events[1]),
          spans: Number(spans[1]),
        }
      : null;
  });
  if (!measure) throw new Error("no worker job, span measures, event count or span count");
  const heapLoaded = await heapMiB(page);

  const { events } = await traced(page, () => interact(page, 6, false));
  const cpu = cpuPerFrame(events);
  const value = await interact(page, 6, true);

  const figures: Figures = {
    stream: name,
    bytes: bytes.length,
    events: measure.events,
    spans: measure.spans,
    workerMs: measure.workerMs,
    spansMs: measure.spansMs,
    indexMs: measure.indexMs,
    openToDrawMs: drawn - opened,
    steps: value.wall.length,
    wall: stats(value.wall),
    cpu: stats(cpu.perFrame),
    longTasksOver50: value.long.length,
    longestTaskCpuMs: cpu.longest,
    heapBaseMiB: heapBase,
    heapLoadedMiB: heapLoaded,
  };
  results.push(figures);
  if (strict) {
    expect(figures.spansMs + figures.indexMs).toBeLessThanOrEqual(1000);
    expect(figures.cpu.p95).toBeLessThanOrEqual(16.7);
    expect(figures.longestTaskCpuMs).toBeLessThanOrEqual(50);
  }
}

test.describe.configure({ mode: "serial" });

test("1,000,000 events in STFR frames", async ({ page }) => {
  await page.setViewportSize({ width: 1480, height: 920 });
  await run(page, "1M events, framed", generateStream({ events: 1_000_000, perFrame: 256 }), "million.stfr");
});

test("the largest 4 MiB capture: 524,288 loose events", async ({ page }) => {
  await page.setViewportSize({ width: 1480, height: 920 });
  await run(page, "4 MiB capture", generateStream({ events: (4 * 1024 * 1024) / 8, perFrame: 0 }), "capture.stream");
});

test.afterAll(() => {
  const f = (v: number, d = 1): string => v.toFixed(d);
  const trio = (s: { p50: number; p95: number; max: number }): string => `${f(s.p50)}/${f(s.p95)}/${f(s.max)}`;
  const lines = [
    "stream            | bytes   | events  | spans  | worker ms | spans+index ms | open→draw ms | frame wall p50/p95/max | frame cpu p50/p95/max | tasks >50ms wall | longest cpu ms | heap MiB base→loaded",
    ...results.map((r) =>
      [
        r.stream.padEnd(17),
        String(r.bytes).padEnd(7),
        String(r.events).padEnd(7),
        String(r.spans).padEnd(6),
        f(r.workerMs, 0).padStart(9),
        `${f(r.spansMs, 0)}+${f(r.indexMs, 0)}`.padStart(14),
        f(r.openToDrawMs, 0).padStart(12),
        trio(r.wall).padStart(22),
        trio(r.cpu).padStart(21),
        String(r.longTasksOver50).padStart(16),
        f(r.longestTaskCpuMs).padStart(14),
        `${f(r.heapBaseMiB)}→${f(r.heapLoadedMiB)}`,
      ].join(" | "),
    ),
  ];
  console.log(lines.join("\n"));
  writeFileSync("test-results/timeline-bench.json", JSON.stringify(results, null, 2));
});
