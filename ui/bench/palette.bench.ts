// The command palette over a 65,535-record snapshot, and the live demo's frame times.
//
// Targets: opening the palette (Control+K to the painted list) at most 100 ms; a keystroke to the
// painted filtered list at most 50 ms; while the live demo ticks every 650 ms, the p95 frame time of
// every view at most 16.7 ms. "Painted" is taken as the first task after the next animation frame.

import { writeProfBinV5 } from "../src/model/formats/prof_bin/writer.ts";
import { buildDemoRecord, buildDemoSnapshot } from "../src/model/session/demo.ts";
import type { MetricRecord } from "../src/model/formats/records.ts";
import { dropFiles, expect, kOrigin, test } from "../e2e/serve.ts";

const kRecords = 65_535;
const strict = process.env.CELQOR_BENCH_STRICT === "1";

function percentile(values: number[], p: number): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)] ?? NaN;
}

/** Prints the figures; `slack` allows for the timer's jitter around a frame interval. */
function report(name: string, samples: number[], target: number, slack = 0): void {
  const p50 = percentile(samples, 50);
  const p95 = percentile(samples, 95);
  const max = Math.max(...samples);
  console.log(
    `${name.padEnd(44)} p50 ${p50.toFixed(1).padStart(6)} ms  p95 ${p95.toFixed(1).padStart(6)} ms  max ${max.toFixed(1).padStart(6)} ms  (target ${target} ms, n=${samples.length})`,
  );
  if (strict) expect(p95, name).toBeLessThanOrEqual(target + slack);
}

/** A large dump (every edge its own address) and an nm listing naming each function. */
function bigInputs(): { dump: Buffer; names: Buffer } {
  const template = buildDemoSnapshot(0);
  const records: MetricRecord[] = [];
  const lines: string[] = [];
  for (let i = 0; i < kRecords; i++) {
    const fn = 0x08010000 + i * 0x40;
    records.push(
      buildDemoRecord({
        fnAddress: fn,
        callerSite: i === 0 ? 0 : 0x08010000 + Math.floor(i / 4) * 0x40,
        callCount: 100 + (i % 900),
        minCycles: 40,
        maxCycles: 400 + (i % 3000),
        avgCycles: 120,
        buckets: [0, 10, 60, 30, 0, 0, 0, 0],
        budgetCycles: 0,
        slaBreaches: 0,
      }),
    );
    lines.push(
      `${fn.toString(16).padStart(8, "0")} T ${["motor", "can", "adc", "safety", "dsp", "hal", "rtos"][i % 7]}_module${i % 97}_handler_${i}`,
    );
  }
  const dump = writeProfBinV5({ ...template, header: { ...template.header, recordCount: kRecords }, records });
  return { dump: Buffer.from(dump), names: Buffer.from(lines.join("\n") + "\n") };
}

test("palette over a 65,535-record snapshot", async ({ page, errors }) => {
  await page.goto(`${kOrigin}/`);
  await expect(page.getByRole("heading", { name: "Ready for Telemetry" })).toBeVisible();
  const { dump, names } = bigInputs();
  await dropFiles(page, [
    { name: "big.bin", bytes: dump },
    { name: "big.sym", bytes: names },
  ]);
  await expect(page.getByText(/^Drag & Drop complete/)).toBeVisible({ timeout: 120_000 });

  const open: number[] = [];
  const keys: number[] = [];
  let first = NaN;
  for (let round = 0; round < 12; round++) {
    const times = await page.evaluate(async () => {
      const painted = (): Promise<void> =>
        new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
      const t0 = performance.now();
      window.dispatchEvent(new KeyboardEvent("keydown", { key: "k", ctrlKey: true, bubbles: true }));
      while (!document.querySelector(".palette-item")) await new Promise((r) => requestAnimationFrame(r));
      await painted();
      const openMs = performance.now() - t0;
      const input = document.querySelector<HTMLInputElement>(".palette-input");
      if (!input) throw new Error("no palette input");
      const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")?.set;
      const keyMs: number[] = [];
      let text = "";
      for (const ch of "hal_module4_handler_1") {
        text += ch;
        const k0 = performance.now();
        setValue?.call(input, text);
        input.dispatchEvent(new Event("input", { bubbles: true }));
        await painted();
        keyMs.push(performance.now() - k0);
      }
      input.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
      await painted();
      return { openMs, keyMs };
    });
    // The first round builds the function entries of the snapshot (kept for later openings).
    if (round === 0) {
      first = times.openMs;
      continue;
    }
    open.push(times.openMs);
    keys.push(...times.keyMs);
  }
  report("palette first open after loading", [first], 100);
  report("palette open (65,535 function entries)", open, 100);
  report("keystroke to painted list", keys, 50);
  expect(errors).toEqual([]);
});

test("live demo frame times in every view", async ({ page, errors }) => {
  await page.goto(`${kOrigin}/`);
  await page.getByRole("button", { name: "Load Demo Data" }).click();
  const targetMenu = page.getByRole("button", { name: /^Target:/ });
  if ((await targetMenu.count()) === 0) {
    console.log("live demo frame times: skipped (this build has no Target menu to start live capture)");
    expect(errors).toEqual([]);
    return;
  }
  await targetMenu.click();
  await page.getByLabel("Transport").selectOption({ label: "Cortex-M4 RTOS Simulator" });
  await page.keyboard.press("Escape");
  await page.getByRole("button", { name: "Live Capture" }).click();
  const tabs = await page.getByRole("navigation", { name: "Analysis views" }).getByRole("button").allTextContents();
  // The ticks really run: the metrics view's figures change between two looks.
  const before = await page.locator("main").innerText();
  await page.waitForTimeout(1400);
  expect(await page.locator("main").innerText(), "live demo ticks").not.toBe(before);
  const all: number[] = [];
  for (const tab of tabs) {
    await page.getByRole("navigation", { name: "Analysis views" }).getByRole("button", { name: tab }).click();
    const frames = await page.evaluate(
      () =>
        new Promise<number[]>((resolve) => {
          const out: number[] = [];
          let last = performance.now();
          const end = last + 3000; // four or five ticks
          const step = (now: number): void => {
            out.push(now - last);
            last = now;
            if (now < end) requestAnimationFrame(step);
            else resolve(out.slice(1));
          };
          requestAnimationFrame(step);
        }),
    );
    // A frame interval is the 60 Hz period give or take the timer's jitter; a dropped frame doubles it.
    report(`live demo frames: ${tab}`, frames, 16.7, 0.5);
    all.push(...frames);
  }
  report("live demo frames: all views", all, 16.7, 0.5);
  console.log(`live demo frames over 25 ms (dropped): ${all.filter((f) => f > 25).length} of ${all.length}`);
  await expect(page.getByRole("button", { name: "Stop Capture" })).toBeVisible();
  expect(errors).toEqual([]);
});
