// The page frame in browser-preview mode: opening a dump by the picker and by a drop, the error box,
// the theme across reloads, the layout at both window sizes, and accessibility.
import { readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

import type { Page } from "@playwright/test";

import { kTabViews } from "../src/core/view_table.ts";
import { dropFiles, expect, kOrigin, seriousAxeFindings, test } from "./serve.ts";

const testdata = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../testdata");
const dumpPath = path.join(testdata, "dump/v5_random_histograms.bin");

async function dropFile(page: Page, name: string, bytes: Buffer): Promise<void> {
  await dropFiles(page, [{ name, bytes }], () => expect(page.getByText("Drop Files to Load")).toBeVisible());
}

test("a fresh start shows the welcome card, the ready status and no hint line", async ({ page, errors }) => {
  await page.goto(`${kOrigin}/`);
  await expect(page.getByRole("heading", { name: "Ready for Telemetry" })).toBeVisible();
  await expect(page.getByText("Ready · Connect target or load capture to begin")).toBeVisible();
  await expect(page.getByLabel("Current snapshot")).toHaveCount(0);
  await expect(page.getByRole("navigation", { name: "Analysis views" }).getByRole("button")).toHaveText(
    kTabViews.map((view) => view.tab.caption),
  );
  expect(errors).toEqual([]);
});

test("a dump opens from the welcome card's picker and from a drop", async ({ page, errors }) => {
  await page.goto(`${kOrigin}/`);
  const chooser = page.waitForEvent("filechooser");
  await page.getByRole("button", { name: "Browse Snapshot…" }).click();
  await (await chooser).setFiles(dumpPath);
  await expect(
    page.getByText(/^Loaded v5_random_histograms\.bin \(\d+ bytes, PROF-BIN v5, \d+ records\)$/),
  ).toBeVisible();
  await expect(page.getByLabel("Current snapshot")).toContainText("Snapshot: v5_random_histograms.bin · Clock:");

  await dropFile(page, "again.bin", readFileSync(dumpPath));
  await expect(page.getByText("Drag & Drop complete: Loaded Snapshot (again.bin)")).toBeVisible();
  await expect(page.getByText("Drop Files to Load")).toHaveCount(0);
  expect(errors).toEqual([]);
});

test("a corrupt file shows the error box with title, detail and guidance; dismiss focuses Open", async ({
  page,
  errors,
}) => {
  await page.goto(`${kOrigin}/`);
  await dropFile(page, "broken.bin", Buffer.from("not a profile dump at all"));
  const alert = page.getByRole("alert", { name: "Snapshot import failed" });
  await expect(alert).toContainText("broken.bin: ");
  await expect(alert).toContainText("The last successful capture is retained.");
  await alert.getByRole("button", { name: "Dismiss error" }).click();
  await expect(alert).toHaveCount(0);
  await expect(page.getByRole("button", { name: "Open", exact: true })).toBeFocused();
  expect(errors).toEqual([]);
});

test("an unsupported dropped file is refused by name", async ({ page, errors }) => {
  await page.goto(`${kOrigin}/`);
  await dropFile(page, "manual.pdf", Buffer.from("%PDF"));
  await expect(page.getByRole("alert", { name: "File not imported" })).toContainText(
    "Unsupported file type: manual.pdf.",
  );
  expect(errors).toEqual([]);
});

test("the theme switch persists across a reload", async ({ page, errors }) => {
  await page.goto(`${kOrigin}/`);
  await expect(page.locator("html")).toHaveAttribute("data-theme", "dark");
  await page.getByRole("button", { name: "Switch to Light theme" }).click();
  await expect(page.locator("html")).toHaveAttribute("data-theme", "light");
  await page.reload();
  await expect(page.locator("html")).toHaveAttribute("data-theme", "light");
  await expect(page.getByRole("button", { name: "Switch to Dark theme" })).toBeVisible();
  expect(errors).toEqual([]);
});

test("the Open menu: first entry focused, Escape closes and returns focus, browser hint", async ({ page, errors }) => {
  await page.goto(`${kOrigin}/`);
  await page.getByRole("button", { name: "Open", exact: true }).click();
  await expect(page.getByRole("button", { name: "Snapshot (.bin / .dump)" })).toBeFocused();
  await expect(page.getByText("Disk auto-reload is available in the desktop app.")).toBeVisible();
  await page.keyboard.press("Escape");
  await expect(page.locator("#toolbar-open")).toHaveCount(0);
  await expect(page.getByRole("button", { name: "Open", exact: true })).toBeFocused();
  expect(errors).toEqual([]);
});

for (const theme of ["dark", "light"] as const) {
  for (const [width, height] of [
    [1480, 920],
    [1100, 720],
  ] as const) {
    test(`layout ${theme} ${width}x${height}: nothing overlaps or is cut; axe finds nothing serious`, async ({
      page,
      errors,
    }, info) => {
      await page.addInitScript((t) => window.localStorage.setItem("profiler_theme", t), theme);
      await page.setViewportSize({ width, height });
      await page.goto(`${kOrigin}/`);
      const chooser = page.waitForEvent("filechooser");
      await page.getByRole("button", { name: "Browse Snapshot…" }).click();
      await (await chooser).setFiles(dumpPath);
      await expect(page.getByLabel("Current snapshot")).toBeVisible();
      // Every control of the top bar lies inside the window and no two overlap.
      const boxes = await page.locator(".topbar button:visible").evaluateAll((els) =>
        els.map((el) => {
          const r = el.getBoundingClientRect();
          return { name: el.textContent ?? "", left: r.left, right: r.right, top: r.top, bottom: r.bottom };
        }),
      );
      for (const b of boxes) expect(b.right, b.name).toBeLessThanOrEqual(width);
      for (const [i, a] of boxes.entries()) {
        for (const c of boxes.slice(i + 1)) {
          const overlap = a.left < c.right - 1 && c.left < a.right - 1 && a.top < c.bottom - 1 && c.top < a.bottom - 1;
          expect(overlap, `${a.name} overlaps ${c.name}`).toBe(false);
        }
      }
      await page.screenshot({ path: info.outputPath(`shell-${theme}-${width}x${height}.png`) });
      const serious = await seriousAxeFindings(page);
      expect(errors).toEqual([]);
      expect(serious).toEqual([]);
    });
  }
}
