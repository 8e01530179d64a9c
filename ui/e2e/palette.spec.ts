// The command palette, the demo session and the updates dialog in a browser (preview mode) and with a
// fake desktop host: keyboard use, disabled entries, focus, accessibility and screenshots.

import type { Locator, Page } from "@playwright/test";

import { kViews } from "../src/core/view_table.ts";
import { expect, kOrigin, seriousAxeFindings, test } from "./serve.ts";

const palette = (page: Page) => page.getByRole("dialog", { name: "Command palette" });
const search = (page: Page) => page.getByRole("combobox", { name: "Search commands and functions" });

async function activeTitle(page: Page): Promise<string> {
  const id = await search(page).getAttribute("aria-activedescendant");
  return (await page.locator(`#${id} .palette-title`).textContent()) ?? "";
}

async function expectNoSeriousAxe(page: Page, selector: string): Promise<void> {
  expect(await seriousAxeFindings(page, selector)).toEqual([]);
}

/** Loads the page and waits until it has mounted (and with it the shortcut listener). */
async function start(page: Page): Promise<void> {
  await page.goto(`${kOrigin}/`);
  await expect(page.getByRole("heading", { name: "Ready for Telemetry" })).toBeVisible();
}

/** Starts the page and opens the updates dialog through the palette. */
async function openUpdatesFromPalette(page: Page): Promise<Locator> {
  await start(page);
  await page.keyboard.press("Control+K");
  await search(page).fill("updates");
  await page.keyboard.press("Enter");
  return page.getByRole("dialog", { name: "Software Updates & Air-Gapped Maintenance" });
}

async function setTheme(page: Page, theme: "dark" | "light"): Promise<void> {
  await page.evaluate((t) => localStorage.setItem("profiler_theme", t), theme);
}

test("Control+K opens the palette on the search field; Escape closes it and focus returns", async ({
  page,
  errors,
}) => {
  await start(page);
  const open = page.getByRole("button", { name: "Open", exact: true });
  await open.focus();
  await page.keyboard.press("Control+K");
  await expect(palette(page)).toBeVisible();
  await expect(search(page)).toBeFocused();
  await expect(search(page)).toHaveAttribute("placeholder", "Type a command or function name…");
  await expect(palette(page)).toContainText("↑↓ navigate · Enter run · Esc close");
  await page.keyboard.press("Escape");
  await expect(palette(page)).toHaveCount(0);
  await expect(open).toBeFocused();

  await page.keyboard.press("Control+K");
  await expect(palette(page)).toBeVisible();
  await page.keyboard.press("Control+K");
  await expect(palette(page)).toHaveCount(0);
  await page.keyboard.press("Control+Shift+K");
  await expect(palette(page)).toHaveCount(0);
  expect(errors).toEqual([]);
});

test("arrows move with wrap-around, Tab stays in the field, Enter runs the active entry", async ({ page, errors }) => {
  await start(page);
  await page.keyboard.press("Control+K");
  const items = page.getByRole("option");
  const count = await items.count();
  expect(count).toBeGreaterThan(3);
  await expect(search(page)).toHaveAttribute("aria-activedescendant", "palette-item-0");
  await page.keyboard.press("ArrowUp");
  await expect(search(page)).toHaveAttribute("aria-activedescendant", `palette-item-${count - 1}`);
  await expect(items.nth(count - 1)).toHaveAttribute("aria-selected", "true");
  await page.keyboard.press("ArrowDown");
  await expect(search(page)).toHaveAttribute("aria-activedescendant", "palette-item-0");
  await page.keyboard.press("Tab");
  await expect(search(page)).toBeFocused();

  await search(page).fill("light theme");
  expect(await activeTitle(page)).toBe("Switch to Light theme");
  await page.keyboard.press("Enter");
  await expect(palette(page)).toHaveCount(0);
  await expect(page.locator("html")).toHaveAttribute("data-theme", "light");
  expect(errors).toEqual([]);
});

test("a disabled entry stays open and runs nothing; no matches shows one disabled item", async ({ page, errors }) => {
  await start(page);
  await page.keyboard.press("Control+K");
  await search(page).fill("show cycles");
  const first = page.getByRole("option").first();
  await expect(first).toContainText("Show cycles with µs");
  await expect(first).toContainText("Already selected");
  await expect(first).toHaveAttribute("aria-disabled", "true");
  await page.keyboard.press("Enter");
  await first.click({ force: true });
  await expect(palette(page)).toBeVisible();
  await expect(page.getByRole("button", { name: "cyc", exact: true })).toHaveAttribute("aria-pressed", "true");

  await search(page).fill("zzz");
  await expect(page.getByRole("option")).toHaveText(["No matches"]);
  await page.keyboard.press("Enter");
  await expect(palette(page)).toBeVisible();
  await page.mouse.click(5, 700);
  await expect(palette(page)).toHaveCount(0);
  expect(errors).toEqual([]);
});

test("the demo loads from the welcome card and from the palette, and every view shows it", async ({ page, errors }) => {
  await page.goto(`${kOrigin}/`);
  await page.getByRole("button", { name: "Load Demo Data" }).click();
  const banner = page.getByRole("status").filter({ hasText: "Demo Mode Active:" });
  await expect(banner).toContainText("You are viewing synthetic Cortex-M4 simulator telemetry.");
  await expect(page.getByText("Loaded simulated Cortex-M4 demo session")).toBeVisible();
  await expect(page.getByLabel("Current snapshot")).toContainText("Snapshot: Synthetic demo · Clock:");

  await banner.getByRole("button", { name: "Return to Clean Workspace" }).click();
  await expect(banner).toHaveCount(0);
  await expect(page.getByText("Returned to clean workspace")).toBeVisible();

  await page.keyboard.press("Control+K");
  await search(page).fill("sample demo");
  await page.keyboard.press("Enter");
  await expect(banner).toBeVisible();

  for (const view of kViews.map((v) => v.label)) {
    await page.keyboard.press("Control+K");
    await search(page).fill(`go to ${view}`);
    await page.keyboard.press("Enter");
    await expect(palette(page)).toHaveCount(0);
    await expect(banner).toBeVisible();
    await expect(page.getByRole("heading", { name: "Ready for Telemetry" })).toHaveCount(0);
  }

  // A function entry of the snapshot opens the metrics view on that record.
  await page.keyboard.press("Control+K");
  await search(page).fill("FOC_Control");
  const fn = page.getByRole("option").filter({ hasText: "FOC_ControlLoop" });
  await expect(fn).toContainText("Function");
  await expect(fn).toContainText(/2.000 calls · max 1.540 cyc/);
  await fn.click();
  await expect(palette(page)).toHaveCount(0);
  expect(errors).toEqual([]);
});

test("the updates dialog in a browser: preview note, refused check, mode cards, Escape", async ({ page, errors }) => {
  const dialog = await openUpdatesFromPalette(page);
  await expect(dialog).toBeVisible();
  await expect(dialog.getByRole("button", { name: "Close" }).first()).toBeFocused();
  await expect(dialog).toContainText("browser preview");
  await dialog.getByRole("button", { name: "Check for Updates" }).click();
  await expect(dialog).toContainText("Updates are only available in the native desktop application.");
  await dialog.getByRole("button", { name: /Auto \(Periodic\)/ }).click();
  await expect(dialog.getByRole("button", { name: /Auto \(Periodic\)/ })).toHaveAttribute("aria-pressed", "true");
  await expect(dialog.getByRole("button", { name: "Verify Signature" })).toBeDisabled();
  await dialog.getByLabel("Installer Binary Path").fill("/tmp/a");
  await dialog.getByLabel("Minisign Signature File (.sig)").fill("/tmp/a.sig");
  await dialog.getByRole("button", { name: "Verify Signature" }).click();
  await expect(dialog).toContainText("Offline bundle verification requires the native desktop application.");
  await expectNoSeriousAxe(page, ".updates-dialog");
  await page.keyboard.press("Escape");
  await expect(dialog).toHaveCount(0);
  expect(errors).toEqual([]);
});

/** A desktop host whose updater finds 1.0.1 and stalls its download at 4 of 10 MiB. */
async function fakeUpdaterHost(page: Page): Promise<void> {
  await page.addInitScript(() => {
    const channels = new Map<number, (m: unknown) => void>();
    let next = 1;
    let policy = {
      mode: "auto",
      channel: "stable",
      custom_endpoint: null,
      last_check_epoch: Math.floor(Date.now() / 1000),
    };
    window.__CELQOR__ = {
      ready: Promise.resolve(),
      channel(onmessage) {
        const id = next++;
        const ch = { id, onmessage: onmessage ?? null };
        channels.set(id, (m) => ch.onmessage?.(m));
        return ch;
      },
      invoke(cmd, args) {
        const a = args as Record<string, unknown>;
        switch (cmd) {
          case "updates_get_policy":
            return Promise.resolve(policy);
          case "updates_set_policy":
            policy = a.policy as typeof policy;
            return Promise.resolve(policy);
          case "serial_list_ports":
            return Promise.resolve([]);
          case "updater_check":
            return Promise.resolve({
              id: 1,
              version: "1.0.1",
              currentVersion: "1.0.0",
              date: "2025-06-01",
              body: "Fixes:\n- <script>alert(1)</script> is shown as text\n- Faster symbol lookup",
            });
          case "updater_download_and_install": {
            const post = channels.get((a.onEvent as { id: number }).id);
            post?.({ event: "Started", data: { contentLength: 10485760 } });
            post?.({ event: "Progress", data: { chunkLength: 4194304 } });
            return new Promise(() => undefined);
          }
          default:
            return Promise.resolve(null);
        }
      },
    };
  });
}

test("the updates dialog on the desktop: found release as text, download progress, marker", async ({
  page,
  errors,
}) => {
  await fakeUpdaterHost(page);
  await start(page);
  await page.keyboard.press("Control+K");
  await search(page).fill("check for software");
  await page.keyboard.press("Enter");
  const dialog = page.getByRole("dialog", { name: "Software Updates & Air-Gapped Maintenance" });
  await expect(dialog.getByRole("button", { name: /Auto \(Periodic\)/ })).toHaveAttribute("aria-pressed", "true");
  await dialog.getByRole("button", { name: "Check for Updates" }).click();
  await expect(dialog).toContainText("New version v1.0.1 is available!");
  await expect(dialog).toContainText("Version v1.0.1 Available");
  await expect(dialog.getByLabel("Release notes")).toContainText("<script>alert(1)</script> is shown as text");
  await expect(page.getByRole("button", { name: /More actions \(update v1\.0\.1 available\)/ })).toBeAttached();
  await dialog.getByRole("button", { name: "Download & Install Update" }).click();
  await expect(dialog).toContainText("Downloading payload... 4.0 / 10.0 MB");
  await expect(dialog.getByRole("progressbar", { name: "Download progress" })).toHaveAttribute("aria-valuenow", "40");
  await expect(dialog.getByRole("button", { name: "Downloading & Verifying..." })).toBeDisabled();
  await expectNoSeriousAxe(page, ".updates-dialog");
  expect(errors).toEqual([]);
});

test("axe finds nothing serious in the open palette, in both themes", async ({ page, errors }) => {
  for (const theme of ["dark", "light"] as const) {
    await page.goto(`${kOrigin}/`);
    await setTheme(page, theme);
    await page.reload();
    await page.getByRole("button", { name: "Load Demo Data" }).click();
    await page.keyboard.press("Control+K");
    await search(page).fill("o");
    await expectNoSeriousAxe(page, ".palette-dialog");
    await page.keyboard.press("Escape");
    await expectNoSeriousAxe(page, ".demo-banner");
  }
  expect(errors).toEqual([]);
});

for (const theme of ["dark", "light"] as const) {
  for (const [width, height] of [
    [1480, 920],
    [1100, 720],
  ] as const) {
    test(`screenshots ${theme} ${width}x${height}`, async ({ page, errors }) => {
      await page.setViewportSize({ width, height });
      await fakeUpdaterHost(page);
      await page.goto(`${kOrigin}/`);
      await setTheme(page, theme);
      await page.reload();
      await page.getByRole("button", { name: "Load Demo Data" }).click();
      await expect(page.getByRole("status").filter({ hasText: "Demo Mode Active:" })).toBeVisible();
      await page.screenshot({ path: `test-results/demo-${theme}-${width}x${height}.png` });

      await page.keyboard.press("Control+K");
      await search(page).fill("co");
      await page.keyboard.press("ArrowDown");
      await page.screenshot({ path: `test-results/palette-${theme}-${width}x${height}.png` });
      await page.keyboard.press("Escape");

      await page.keyboard.press("Control+K");
      await search(page).fill("check for software");
      await page.keyboard.press("Enter");
      const dialog = page.getByRole("dialog", { name: "Software Updates & Air-Gapped Maintenance" });
      await dialog.getByRole("button", { name: "Check for Updates" }).click();
      await dialog.getByRole("button", { name: "Download & Install Update" }).click();
      await expect(dialog).toContainText("Downloading payload...");
      await page.screenshot({ path: `test-results/updates-${theme}-${width}x${height}.png` });
      expect(errors).toEqual([]);
    });
  }
}

test("the updates dialog keeps Tab inside and stays open on a press of its backdrop", async ({ page, errors }) => {
  const dialog = await openUpdatesFromPalette(page);
  await expect(dialog.getByRole("button", { name: "Close" }).first()).toBeFocused();
  await page.keyboard.press("Shift+Tab");
  await expect(dialog.getByRole("button", { name: "Close" }).last()).toBeFocused();
  await page.keyboard.press("Tab");
  await expect(dialog.getByRole("button", { name: "Close" }).first()).toBeFocused();
  await page.mouse.click(5, 5);
  await expect(dialog).toBeVisible();
  expect(errors).toEqual([]);
});
