// The timeline view in browser-preview mode: a stream opened from the Open menu, zoom by wheel,
// slider and keys, pan by drag, selection of a span on the canvas and in the table, lanes that
// scroll, accessibility and screenshots in both themes and window sizes.

import type { Locator, Page } from "@playwright/test";

import { STREAM_EVENT } from "../src/model/formats/prof_stream/event_types.ts";
import { generateStream } from "../bench/stream_gen.ts";
import { concat, event } from "../src/model/testing/bytes.ts";
import { expect, kOrigin, seriousAxeFindings, test } from "./serve.ts";

const kStream = generateStream({ events: 4000, perFrame: 128, tasks: 4 });

async function openStream(page: Page, name: string, bytes: Uint8Array): Promise<void> {
  await page.getByRole("button", { name: "Open", exact: true }).click();
  const chooser = page.waitForEvent("filechooser");
  await page.getByRole("button", { name: "Timeline (.stream / .stfr)" }).click();
  await (await chooser).setFiles({ name, mimeType: "application/octet-stream", buffer: Buffer.from(bytes) });
  await expect(page.getByRole("heading", { name: /Real-Time RTOS Swimlane/ })).toBeVisible();
}

const viewLine = (page: Page): Locator => page.getByText(/^Canvas view: /);
const canvas = (page: Page): Locator => page.getByRole("application", { name: "Timeline swimlanes" });

/** The zoom and the first and last tick of the view line. */
async function viewState(page: Page): Promise<{ zoom: number; start: string; end: string }> {
  const text = (await viewLine(page).textContent()) ?? "";
  const m = /^Canvas view: (.+) to (.+) · Zoom ([\d.]+)×$/.exec(text);
  if (!m) throw new Error(`unexpected view line: ${text}`);
  return { start: m[1] as string, end: m[2] as string, zoom: Number(m[3]) };
}

/** A point on the canvas: x in the plot as a share of its width, y in the middle of lane `lane`. */
async function plotPoint(page: Page, share: number, lane = 0): Promise<{ x: number; y: number }> {
  const box = await canvas(page).boundingBox();
  if (!box) throw new Error("no canvas");
  const captions = await page.locator(".tl-caption").first().boundingBox();
  const laneHeight = captions?.height ?? 46;
  const plot = box.width - 210 - 16;
  return { x: box.x + 210 + share * plot, y: box.y + 28 + (lane + 0.5) * laneHeight };
}

test("without a stream the view says no timeline is loaded", async ({ page, errors }) => {
  await page.goto(`${kOrigin}/`);
  await page.getByRole("navigation", { name: "Analysis views" }).getByRole("button", { name: "Timeline" }).click();
  await expect(page.getByRole("heading", { name: "No timeline loaded" })).toBeVisible();
  await expect(page.getByText("PROF-BIN snapshots contain aggregated metrics, not timeline events.")).toBeVisible();
  expect(errors).toEqual([]);
});

test("events that never close show the no-span text and no controls", async ({ page, errors }) => {
  await page.goto(`${kOrigin}/`);
  const enter = event(STREAM_EVENT.ENTER, 10, 0x08000001, 1);
  const enters = concat(enter, enter, enter);
  await openStream(page, "open.stream", enters);
  await expect(page.getByText(/^No timeline spans can be displayed from these events\./)).toBeVisible();
  await expect(page.getByRole("button", { name: "Zoom In" })).toHaveCount(0);
  await expect(page.getByText("Timeline data table", { exact: true })).toHaveCount(0);
  expect(errors).toEqual([]);
});

test("zoom by wheel, slider and keys; pan by drag and slider; the page never scrolls", async ({ page, errors }) => {
  await page.setViewportSize({ width: 1100, height: 720 });
  await page.goto(`${kOrigin}/`);
  await openStream(page, "run.stfr", kStream);
  await expect(
    page.getByText(/^4,000 stream tokens decoded · Frames Valid: 32\/32 · CRC Errors: 0 · Sequence Drops: 0$/),
  ).toBeVisible();
  expect(await viewState(page)).toMatchObject({ zoom: 1 });
  await expect(page.getByRole("slider", { name: "Pan timeline window" })).toHaveCount(0);

  // Wheel up at the plot's right edge: zoom 1.25, the window keeps its end.
  const before = await viewState(page);
  const scrollY = await page.evaluate(() => window.scrollY);
  const right = await plotPoint(page, 1);
  await page.mouse.move(right.x, right.y);
  await page.mouse.wheel(0, -100);
  await expect.poll(async () => (await viewState(page)).zoom).toBe(1.25);
  expect((await viewState(page)).end).toBe(before.end);
  expect(await page.evaluate(() => window.scrollY)).toBe(scrollY);

  // The zoom slider: End goes to 128x.
  const zoomSlider = page.getByRole("slider", { name: "Timeline zoom" });
  await zoomSlider.focus();
  await page.keyboard.press("End");
  await expect.poll(async () => (await viewState(page)).zoom).toBe(128);
  await expect(zoomSlider).toHaveAttribute("aria-valuetext", "128.00×");

  // The pan slider moves the window to the start and back to the end.
  const panSlider = page.getByRole("slider", { name: "Pan timeline window" });
  await panSlider.focus();
  await page.keyboard.press("Home");
  const atStart = await viewState(page);
  await expect(panSlider).toHaveAttribute("aria-valuetext", `${atStart.start} to ${atStart.end}`);
  await page.keyboard.press("End");
  await expect.poll(async () => (await viewState(page)).end).toBe(before.end);

  // Shift+drag to the left pans towards the end.
  await page.getByRole("button", { name: "Reset" }).click();
  await page.getByRole("button", { name: "Zoom In" }).click();
  await page.getByRole("button", { name: "Zoom In" }).click();
  const mid = await plotPoint(page, 0.6);
  const panned = await viewState(page);
  await page.keyboard.down("Shift");
  await page.mouse.move(mid.x, mid.y);
  await page.mouse.down();
  await page.mouse.move(mid.x - 150, mid.y, { steps: 5 });
  await page.mouse.up();
  await page.keyboard.up("Shift");
  expect((await viewState(page)).zoom).toBe(panned.zoom);
  expect((await viewState(page)).start).not.toBe(panned.start);

  // A drag of more than 8 pixels zooms to the band.
  const a = await plotPoint(page, 0.3);
  await page.mouse.move(a.x, a.y);
  await page.mouse.down();
  await page.mouse.move(a.x + 200, a.y, { steps: 5 });
  await page.mouse.up();
  await expect.poll(async () => (await viewState(page)).zoom).toBeGreaterThan(panned.zoom);

  // Keys on the focused canvas: + zooms, 0 resets.
  await page.mouse.dblclick(a.x, a.y);
  await expect.poll(async () => (await viewState(page)).zoom).toBe(1);
  await canvas(page).focus();
  await page.keyboard.press("+");
  await expect.poll(async () => (await viewState(page)).zoom).toBe(1.25);
  await page.keyboard.press("ArrowRight");
  await expect.poll(async () => (await viewState(page)).start).not.toBe(before.start);
  await page.keyboard.press("0");
  await expect.poll(async () => (await viewState(page)).zoom).toBe(1);
  expect(errors).toEqual([]);
});

test("a clicked span is pinned and selected in the table; a table row pins its span", async ({ page, errors }) => {
  await page.goto(`${kOrigin}/`);
  await openStream(page, "run.stfr", kStream);
  await page.getByText("Timeline data table", { exact: true }).click();
  await expect(page.getByText(/^Page 1 of [\d,]+ · Spans 1–50 of [\d,]+$/)).toBeVisible();

  const point = await plotPoint(page, 0.5, 0);
  await page.mouse.click(point.x, point.y);
  const inspector = page.locator(".tl-inspector");
  await expect(inspector).toContainText("PINNED");
  const selected = page.locator('.tl-span-pick[aria-pressed="true"]');
  await expect(selected).toHaveCount(1);
  const label = (await selected.textContent()) ?? "";
  await expect(inspector.locator("strong").first()).toHaveText(label);

  // Clicking the same span again unpins it.
  await page.mouse.click(point.x, point.y);
  await expect(inspector).not.toContainText("PINNED");
  await expect(selected).toHaveCount(0);

  // From the keyboard: a row's name pins its span.
  const pager = page.getByRole("navigation", { name: "Timeline table pages" });
  const pinnedPage = (await pager.textContent()) ?? "";
  const previous = pager.getByRole("button", { name: "Previous page" });
  await ((await previous.isEnabled()) ? previous : pager.getByRole("button", { name: "Next page" })).click();
  await expect(pager).not.toHaveText(pinnedPage);
  const row = page.locator(".tl-span-pick").nth(3);
  const rowLabel = (await row.textContent()) ?? "";
  await row.focus();
  await page.keyboard.press("Enter");
  await expect(row).toHaveAttribute("aria-pressed", "true");
  await expect(inspector).toContainText("PINNED");
  await expect(inspector.locator("strong").first()).toHaveText(rowLabel);
  expect(errors).toEqual([]);
});

test("lanes that do not fit scroll, and hovering follows the scroll", async ({ page, errors }) => {
  await page.goto(`${kOrigin}/`);
  await openStream(page, "tasks.stfr", generateStream({ events: 6000, perFrame: 200, tasks: 16 }));
  const area = page.locator(".tl-area");
  const captions = page.locator(".tl-caption");
  const count = await captions.count();
  expect(count).toBeGreaterThan(10);
  await expect(page.getByText(`${count} lanes · scroll the lanes to see them all`)).toBeVisible();
  const last = captions.nth(count - 1);
  await expect(last).not.toBeInViewport();

  // The wheel over the captions scrolls the lanes.
  const head = await captions.first().boundingBox();
  if (!head) throw new Error("no caption");
  await page.mouse.move(head.x + 50, head.y + 10);
  await page.mouse.wheel(0, 2000);
  await expect.poll(() => area.evaluate((el) => el.scrollTop)).toBeGreaterThan(0);
  await expect(last).toBeInViewport();

  // The pointer over the last lane on the canvas hovers that lane.
  const box = await last.boundingBox();
  if (!box) throw new Error("no caption");
  const plot = await plotPoint(page, 0.5);
  await page.mouse.move(plot.x, box.y + box.height / 2);
  await expect(last).toHaveClass(/is-hovered/);
  expect(errors).toEqual([]);
});

test("the demo's timeline names its tasks and functions; the palette zooms it", async ({ page, errors }) => {
  await page.goto(`${kOrigin}/`);
  await page.getByRole("button", { name: "Load Demo Data" }).click();
  await page.getByRole("navigation", { name: "Analysis views" }).getByRole("button", { name: "Timeline" }).click();
  await expect(page.locator(".tl-caption").filter({ hasText: "Task_MotorControl (Prio 3)" })).toHaveCount(1);
  await page.getByText("Timeline data table", { exact: true }).click();
  await expect(page.locator(".tl-table tbody")).toContainText("FOC_ControlLoop");

  await page.keyboard.press("Control+K");
  await page.getByRole("combobox", { name: "Search commands and functions" }).fill("timeline: zoom in");
  await page.keyboard.press("Enter");
  await expect.poll(async () => (await viewState(page)).zoom).toBe(1.5);
  await page.keyboard.press("Control+K");
  await page.getByRole("combobox", { name: "Search commands and functions" }).fill("timeline: reset view");
  await page.keyboard.press("Enter");
  await expect.poll(async () => (await viewState(page)).zoom).toBe(1);
  expect(errors).toEqual([]);
});

test("accessibility: no serious or critical findings with the table open, in both themes", async ({ page, errors }) => {
  for (const theme of ["dark", "light"]) {
    await page.addInitScript((t) => localStorage.setItem("profiler_theme", t), theme);
    await page.goto(`${kOrigin}/`);
    await openStream(page, "run.stfr", kStream);
    await page.getByRole("button", { name: "Zoom In" }).click();
    await page.getByText("Timeline data table", { exact: true }).click();
    await page.mouse.click(...(Object.values(await plotPoint(page, 0.5)) as [number, number]));
    const findings = await seriousAxeFindings(page, ".tl-panel");
    expect(findings.map((f) => `${theme}: ${f}`)).toEqual([]);
  }
  expect(errors).toEqual([]);
});

test("screenshots in both themes at both window sizes", async ({ page, errors }) => {
  for (const [w, h] of [
    [1480, 920],
    [1100, 720],
  ] as const) {
    for (const theme of ["dark", "light"]) {
      await page.setViewportSize({ width: w, height: h });
      await page.addInitScript((t) => localStorage.setItem("profiler_theme", t), theme);
      await page.goto(`${kOrigin}/`);
      await openStream(page, "run.stfr", kStream);
      const a = await plotPoint(page, 0.2);
      await page.mouse.move(a.x, a.y);
      await page.mouse.down();
      await page.mouse.move(a.x + 300, a.y, { steps: 4 });
      await page.mouse.up();
      const b = await plotPoint(page, 0.45, 0);
      await page.mouse.click(b.x, b.y);
      await page.getByText("Timeline data table", { exact: true }).click();
      await page.mouse.move(b.x, b.y + 60);
      await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
      await page.screenshot({ path: `test-results/timeline-${theme}-${w}x${h}.png` });
      await page.locator(".tl-footer").scrollIntoViewIfNeeded();
      await page.screenshot({ path: `test-results/timeline-${theme}-${w}x${h}-table-end.png` });

      await page.goto(`${kOrigin}/`);
      await page.getByRole("button", { name: "Load Demo Data" }).click();
      await page.getByRole("navigation", { name: "Analysis views" }).getByRole("button", { name: "Timeline" }).click();
      const c = await plotPoint(page, 0.3, 1);
      await page.mouse.move(c.x, c.y);
      await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
      await page.screenshot({ path: `test-results/timeline-demo-${theme}-${w}x${h}.png` });
    }
  }
  expect(errors).toEqual([]);
});
