// The export dialog in browser-preview mode: formats and their availability, the file name, the
// keyboard, the refusal shown inside the dialog, downloads under the expected names, accessibility
// and both themes at both window sizes.
import { readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

import type { Page } from "@playwright/test";

import { exportFormats } from "../src/model/exports/export_formats.ts";
import { parseDumpFallback } from "../src/model/formats/prof_bin/reader.ts";
import { dropFiles, expect, kOrigin, seriousAxeFindings, test } from "./serve.ts";

const testdata = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../testdata");
const kDump = path.join(testdata, "dump/v5_random_histograms.bin");
const kV2Dump = path.join(testdata, "dump/v2_one_record.bin");
const kStream = path.join(testdata, "stream/mixed_random.bin");

async function drop(page: Page, file: string, name = path.basename(file)): Promise<void> {
  await dropFiles(page, [{ name, bytes: readFileSync(file) }]);
}

async function loadDump(page: Page, file = kDump): Promise<void> {
  await drop(page, file);
  await expect(page.getByLabel("Current snapshot")).toContainText(path.basename(file));
}

function sessionHex(file: string): string {
  const parsed = parseDumpFallback(new Uint8Array(readFileSync(file)));
  if (!parsed.ok) throw new Error(parsed.error);
  return (parsed.value.header.sessionId >>> 0).toString(16);
}

async function openDialog(page: Page) {
  await page.getByRole("button", { name: "Export..." }).click();
  const dialog = page.getByRole("dialog", { name: "Export Telemetry & Reports" });
  await expect(dialog).toBeVisible();
  // Contrast checks and screenshots need the opening animation finished.
  await dialog.evaluate((el) => Promise.all(el.getAnimations().map((a) => a.finished)));
  return dialog;
}

test("before any snapshot every format is disabled and the banner says why", async ({ page, errors }) => {
  await page.goto(`${kOrigin}/`);
  const dialog = await openDialog(page);
  await expect(dialog.getByRole("alert")).toHaveText(
    "No capture loaded. Capture or import a snapshot before exporting.",
  );
  const radios = dialog.getByRole("radiogroup", { name: "Export format" }).getByRole("radio");
  await expect(radios).toHaveCount(exportFormats.length);
  await expect(dialog.locator(".export-format-label")).toHaveText(exportFormats.map((f) => f.label));
  for (const radio of await radios.all()) await expect(radio).toBeDisabled();
  await expect(dialog.getByLabel("File Name")).toHaveValue("profiler_0");
  await expect(dialog.getByRole("button", { name: "Export .bin" })).toBeDisabled();
  await expect(dialog.getByText("Session 0x0")).toBeVisible();
  expect(errors).toEqual([]);
});

test("with a snapshot: the trace needs a stream, the name follows the format, Enter exports", async ({
  page,
  errors,
}) => {
  await page.goto(`${kOrigin}/`);
  await loadDump(page);
  const id = sessionHex(kDump);
  const dialog = await openDialog(page);
  const group = dialog.getByRole("radiogroup", { name: "Export format" });
  await expect(group.getByRole("radio", { name: /Perfetto Timeline Trace JSON/ })).toBeDisabled();
  await expect(dialog.getByText("Requires active timeline stream")).toBeVisible();
  await expect(group.getByRole("radio", { checked: true })).toBeFocused();
  await expect(dialog.getByLabel("File Name")).toHaveValue(`profiler_${id}`);

  // Arrow keys walk the formats; the card and the button follow.
  await page.keyboard.press("ArrowDown");
  await expect(group.getByRole("radio", { name: /Function Metrics CSV/ })).toBeChecked();
  await expect(dialog.getByRole("heading", { name: "Function Metrics CSV" })).toBeVisible();
  await page.keyboard.press("ArrowDown");
  await expect(dialog.getByRole("button", { name: "Export .telemetry.json" })).toBeEnabled();

  await dialog.getByLabel("File Name").fill("nightly");
  const download = page.waitForEvent("download");
  await page.keyboard.press("Enter");
  expect((await download).suggestedFilename()).toBe("nightly.telemetry.json");
  await expect(dialog).toBeHidden();
  await expect(page.getByText(`Exported nightly.telemetry.json for session 0x${id}.`)).toBeVisible();
  await expect(page.getByRole("button", { name: "Export..." })).toBeFocused();

  // The edited name and the format stay for the next opening.
  await openDialog(page);
  await expect(page.getByLabel("File Name")).toHaveValue("nightly");
  await expect(page.getByRole("radio", { name: /Downstream Telemetry JSON/ })).toBeChecked();
  expect(errors).toEqual([]);
});

test("each format downloads under its name; the binary reads back with the loaded records", async ({
  page,
  errors,
}) => {
  await page.goto(`${kOrigin}/`);
  await loadDump(page);
  // Dropped files are routed by name: this one as a timeline.
  await drop(page, kStream, "mixed_random.stream");
  await expect(page.getByText(/mixed_random\.stream/).first()).toBeVisible();
  // The stream has damaged frames: the trace export asks first.
  const confirmations: string[] = [];
  page.on("dialog", (d) => {
    confirmations.push(d.message());
    void d.accept();
  });
  const saved = new Map<string, Buffer>();
  for (const { label, extension } of exportFormats) {
    const dialog = await openDialog(page);
    // A click on the format's card, as a user chooses it.
    await dialog.locator(".export-format", { hasText: label }).click();
    await expect(dialog.getByRole("radio", { name: new RegExp(`^${label}`) })).toBeChecked();
    await dialog.getByLabel("File Name").fill("run");
    const download = page.waitForEvent("download");
    await dialog.getByRole("button", { name: `Export ${extension}` }).click();
    const file = await download;
    expect(file.suggestedFilename()).toBe(`run${extension}`);
    saved.set(extension, readFileSync((await file.path()) as string));
    await expect(dialog).toBeHidden();
  }
  const original = parseDumpFallback(new Uint8Array(readFileSync(kDump)));
  const back = parseDumpFallback(new Uint8Array(saved.get(".bin") as Buffer));
  if (!original.ok || !back.ok) throw new Error("unreadable dump");
  const fields = (d: typeof original.value) =>
    d.records.map((r) => [r.fnAddress, r.callerSite, r.callCount, r.totalCycles, r.minCycles, r.maxCycles, r.buckets]);
  expect(fields(back.value)).toEqual(fields(original.value));
  expect(String(saved.get(".csv")).split("\n")).toHaveLength(original.value.records.length + 2);
  expect(JSON.parse(String(saved.get(".perfetto.json"))).traceEvents.length).toBeGreaterThan(1);
  expect(String(saved.get("_audit_report.html"))).toMatch(/<\/html>\n$/);
  expect(confirmations).toEqual([expect.stringMatching(/^Timeline integrity: .*\n\nContinue exporting\?$/s)]);
  expect(errors).toEqual([]);
});

test("the palette runs a quick export under the default name and opens the dialog", async ({ page, errors }) => {
  await page.goto(`${kOrigin}/`);
  await loadDump(page);
  const id = sessionHex(kDump);
  await page.keyboard.press("Control+k");
  await page.getByRole("combobox", { name: "Search commands and functions" }).fill("Export metrics (CSV)");
  const download = page.waitForEvent("download");
  await page.keyboard.press("Enter");
  expect((await download).suggestedFilename()).toBe(`profiler_${id}.csv`);
  await expect(page.getByText(`Exported csv for session ${id}.`)).toBeVisible();

  await page.keyboard.press("Control+k");
  await page.getByRole("combobox", { name: "Search commands and functions" }).fill("Export telemetry & reports");
  await page.keyboard.press("Enter");
  await expect(page.getByRole("dialog", { name: "Export Telemetry & Reports" })).toBeVisible();
  expect(errors).toEqual([]);
});

test("Escape, the close button and the backdrop close the dialog", async ({ page, errors }) => {
  await page.goto(`${kOrigin}/`);
  await openDialog(page);
  await page.keyboard.press("Escape");
  await expect(page.getByRole("dialog")).toHaveCount(0);
  await expect(page.getByRole("button", { name: "Export..." })).toBeFocused();
  const dialog = await openDialog(page);
  await dialog.getByRole("button", { name: "Close export dialog" }).click();
  await expect(page.getByRole("dialog")).toHaveCount(0);
  await openDialog(page);
  await page.mouse.click(5, 5);
  await expect(page.getByRole("dialog")).toHaveCount(0);
  expect(errors).toEqual([]);
});

test("Tab stays inside the dialog", async ({ page, errors }) => {
  await page.goto(`${kOrigin}/`);
  await loadDump(page);
  const dialog = await openDialog(page);
  for (let i = 0; i < 8; i++) {
    await page.keyboard.press("Tab");
    expect(await dialog.evaluate((el) => el.contains(document.activeElement))).toBe(true);
  }
  for (let i = 0; i < 8; i++) {
    await page.keyboard.press("Shift+Tab");
    expect(await dialog.evaluate((el) => el.contains(document.activeElement))).toBe(true);
  }
  expect(errors).toEqual([]);
});

test("a version 2 snapshot marks telemetry JSON unavailable with its reason", async ({ page, errors }, info) => {
  await page.goto(`${kOrigin}/`);
  await page.setViewportSize({ width: 1100, height: 720 });
  await loadDump(page, kV2Dump);
  const dialog = await openDialog(page);
  await expect(dialog.getByRole("radio", { name: /Downstream Telemetry JSON/ })).toBeDisabled();
  await expect(
    dialog.getByText("Unavailable: Telemetry schema v1 covers PROF-BIN versions 3 to 5; this snapshot is version 2."),
  ).toBeVisible();
  await expect(dialog.getByRole("radio", { name: /Function Metrics CSV/ })).toBeEnabled();
  await page.screenshot({ path: info.outputPath("export_dialog-v2-1100x720.png") });
  expect(errors).toEqual([]);
});

// One test per theme and size: each axe scan takes seconds, and a slow machine must not run four of
// them against one test's time-out.
for (const theme of ["dark", "light"] as const) {
  for (const [width, height] of [
    [1480, 920],
    [1100, 720],
  ] as const) {
    test(`the dialog has no serious accessibility findings, ${theme}, ${width}x${height}`, async ({
      page,
      errors,
    }, info) => {
      test.slow(); // axe scans take seconds each on a loaded machine
      await page.setViewportSize({ width, height });
      await page.goto(`${kOrigin}/`);
      await loadDump(page);
      await page.evaluate((t) => (document.documentElement.dataset.theme = t), theme);
      await openDialog(page);
      expect(await seriousAxeFindings(page, ".export-dialog")).toEqual([]);
      await page.screenshot({ path: info.outputPath(`export_dialog-${theme}-${width}x${height}.png`) });
      expect(errors).toEqual([]);
    });
  }
}
