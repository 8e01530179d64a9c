// The call tree view's treemap in browser-preview mode with the demo session: one button per tile
// over the canvas (names, pressed state, pointer and keyboard), the gap colour after a theme switch,
// and accessibility with screenshots in both themes.
import type { Page } from "@playwright/test";

import { kMaxTileButtons } from "../src/features/calltree/treemap_render.ts";
import { writeProfBinV5 } from "../src/model/formats/prof_bin/writer.ts";
import { record, snapshot } from "../src/model/testing/records.ts";
import { expect, kOrigin, seriousAxeFindings, test } from "./serve.ts";

async function openDemoCallTree(page: Page): Promise<void> {
  await page.goto(`${kOrigin}/`);
  await page.getByRole("button", { name: "Load Demo Data" }).click();
  await page.getByRole("navigation", { name: "Analysis views" }).getByRole("button", { name: "Call Tree" }).click();
  await expect(page.locator(".treemap-canvas")).toBeVisible();
}

const treemap = (page: Page) => page.getByRole("group", { name: "Self cycle treemap" });

test("each tile is a button named by function, caller and share; choosing one presses it", async ({ page, errors }) => {
  await openDemoCallTree(page);
  const tiles = treemap(page).getByRole("button");
  const names = await tiles.evaluateAll((els) => els.map((el) => el.getAttribute("aria-label") ?? ""));
  expect(names.length).toBeGreaterThan(3);
  for (const name of names) expect(name).toMatch(/^.+, caller .+, \d+\.\d% of self cycles$/);
  // With nothing chosen the focus tile is the largest, the first.
  await expect(treemap(page).getByRole("button", { pressed: true })).toHaveAccessibleName(names[0] ?? "");

  // Pointer: the third tile's button lies over its tile; a click inspects it.
  const third = tiles.nth(2);
  const [fn, caller] = (names[2] ?? "").split(/, caller |, \d/);
  await third.click();
  await expect(third).toHaveAttribute("aria-pressed", "true");
  await expect(page.getByRole("complementary", { name: `Function inspector: ${fn}` })).toBeVisible();
  await expect(third).toHaveAttribute("title", new RegExp(`^${fn} \\(from ${caller}\\) · \\d+\\.\\d%$`));

  // Keyboard: the pressed tile is the one tab stop; arrows, Home and End move, Enter chooses (and
  // the inspector, showing another edge, takes the focus).
  await expect(third).toHaveAttribute("tabindex", "0");
  await third.focus();
  await page.keyboard.press("End");
  await expect(tiles.last()).toBeFocused();
  await page.keyboard.press("Home");
  await expect(tiles.first()).toBeFocused();
  await page.keyboard.press("ArrowRight");
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("ArrowRight");
  await page.keyboard.press("ArrowLeft");
  const target = tiles.nth(2);
  await expect(target).toBeFocused();
  await page.keyboard.press("ArrowRight");
  const fourth = tiles.nth(3);
  await expect(fourth).toBeFocused();
  const fourthFn = (names[3] ?? "").split(", caller ")[0] ?? "";
  await expect(page.locator(".treemap-detail strong")).toHaveText(fourthFn);
  await page.keyboard.press("Enter");
  await expect(fourth).toHaveAttribute("aria-pressed", "true");
  await expect(fourth).toHaveAttribute("tabindex", "0");
  await expect(third).toHaveAttribute("aria-pressed", "false");
  await expect(
    page
      .getByRole("complementary", { name: `Function inspector: ${fourthFn}` })
      .getByRole("button", { name: "Close function inspector" }),
  ).toBeFocused();
  expect(errors).toEqual([]);
});

test("beyond the button cap the largest tiles have buttons and the keyboard still reaches every tile", async ({
  page,
  errors,
}) => {
  const count = kMaxTileButtons + 500;
  // Edge i has count - i cycles, so layout order is record order and the last tile is the smallest.
  const records = Array.from({ length: count }, (_, i) =>
    record({ fnAddress: 0x08000000 + i * 16, callCount: 1, totalCycles: count - i }),
  );
  await page.goto(`${kOrigin}/`);
  await page.locator('input[data-picker="snapshot"]').setInputFiles({
    name: "wide.bin",
    mimeType: "application/octet-stream",
    buffer: Buffer.from(writeProfBinV5(snapshot(records))),
  });
  await page.getByRole("navigation", { name: "Analysis views" }).getByRole("button", { name: "Call Tree" }).click();
  const tiles = treemap(page).getByRole("button");
  await expect(tiles).toHaveCount(kMaxTileButtons);
  await tiles.first().focus();
  await page.keyboard.press("End");
  const last = treemap(page).getByRole("button", { name: /^0x08009C30, caller <root>, 0\.0% of self cycles$/ });
  await expect(last).toBeFocused();
  await page.keyboard.press("ArrowLeft");
  await expect(treemap(page).getByRole("button", { name: /^0x08009C20,/ })).toBeFocused();
  await page.keyboard.press("Enter");
  await expect(page.getByRole("complementary", { name: "Function inspector: 0x08009C20" })).toBeVisible();
  expect(errors).toEqual([]);
});

test("a theme switch redraws the treemap's gaps in the new theme's panel colour", async ({ page, errors }) => {
  await openDemoCallTree(page);
  // The top row of the first tile is a gap line.
  const gap = () =>
    page.locator(".treemap-canvas").evaluate((canvas: HTMLCanvasElement) => {
      const data = canvas.getContext("2d")?.getImageData(20, 0, 1, 1).data;
      return data ? `rgb(${data[0]}, ${data[1]}, ${data[2]})` : "";
    });
  await expect.poll(gap).toBe("rgb(15, 23, 42)");
  await page.getByRole("button", { name: "Switch to Light theme" }).click();
  await expect(page.locator("html")).toHaveAttribute("data-theme", "light");
  await expect.poll(gap).toBe("rgb(255, 255, 255)");
  await page.getByRole("button", { name: "Switch to Dark theme" }).click();
  await expect.poll(gap).toBe("rgb(15, 23, 42)");
  expect(errors).toEqual([]);
});

for (const theme of ["dark", "light"] as const) {
  test(`the call tree view with its tile buttons has no serious accessibility finding, ${theme}`, async ({
    page,
    errors,
  }) => {
    test.slow(); // an axe scan takes seconds on a loaded machine
    await page.addInitScript((t) => window.localStorage.setItem("profiler_theme", t), theme);
    await openDemoCallTree(page);
    const tiles = treemap(page).getByRole("button");
    await tiles.nth(1).click();
    await tiles.nth(1).focus();
    await page.keyboard.press("ArrowRight");
    await expect(tiles.nth(2)).toBeFocused();
    await page.evaluate(() => document.fonts.ready);
    await page.screenshot({ path: `test-results/calltree-treemap-${theme}.png` });
    const findings = await seriousAxeFindings(page, ".inspector-layout");
    expect(findings).toEqual([]);
    expect(errors).toEqual([]);
  });
}
