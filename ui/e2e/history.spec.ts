// The snapshot history panel's controls, used as a user does: captures from a stand-in for the
// desktop shell's bridge, then keep, view, use as baseline, rename, remove, auto-retain and clear by
// clicking; live capture locks every control; the demo session cannot be kept.

import type { Locator, Page } from "@playwright/test";

import { parseDumpFallback } from "../src/model/formats/prof_bin/reader.ts";
import { HISTORY_STATUS } from "../src/model/session/session_store.ts";
import { buildDump } from "../src/model/testing/bytes.ts";
import { fakeShell } from "./fake_shell.ts";
import { expect, kOrigin, test } from "./serve.ts";

const packet = buildDump({
  version: 5,
  records: [
    { fn: 0x08000100, caller: 0, calls: 5, total: 1000, min: 10, max: 400 },
    { fn: 0x08000140, caller: 0x08000104, calls: 6, total: 2000, min: 10, max: 400 },
  ],
});
const parsed = parseDumpFallback(packet);

async function connected(page: Page): Promise<void> {
  await fakeShell(page, {
    ports: [{ name: "/dev/ttyACM0", label: "/dev/ttyACM0" }],
    reply: [...packet],
    parsed: parsed.ok ? parsed.value : null,
    status: "",
  });
  await page.goto(`${kOrigin}/`);
  await page.getByRole("button", { name: /^Target: Disconnected/ }).click();
  await page.getByRole("group", { name: "Target connection" }).getByRole("button", { name: "Connect COM" }).click();
  await expect(page.getByRole("button", { name: "Target: /dev/ttyACM0" })).toBeVisible();
}

async function capture(page: Page): Promise<void> {
  await page.getByRole("button", { name: "Capture", exact: true }).click();
  await expect(page.getByText(/^Captured \d+ bytes from hardware/)).toBeVisible();
}

const tab = (page: Page, name: string) =>
  page.getByRole("navigation", { name: "Analysis views" }).getByRole("button", { name });

async function showHistory(page: Page): Promise<Locator> {
  await tab(page, "History").click();
  return page.getByRole("region", { name: "Snapshot history" });
}

const status = (page: Page, text: string) => page.locator(".status-text").filter({ hasText: text });
const run = (panel: Locator, id: number) => panel.getByRole("article").filter({ hasText: `Run ${id} · HARDWARE` });

test("keep, view, use as baseline, rename, remove, auto-retain and clear by clicking", async ({ page, errors }) => {
  await connected(page);
  const panel = await showHistory(page);
  const keep = panel.getByRole("button", { name: "Keep current run" });
  const clear = panel.getByRole("button", { name: "Clear history" });
  // Nothing to keep and nothing to clear yet.
  await expect(keep).toBeDisabled();
  await expect(clear).toBeDisabled();

  await capture(page);
  await keep.click();
  await expect(status(page, HISTORY_STATUS.kept)).toBeVisible();
  await expect(run(panel, 1)).toBeVisible();
  // The run is kept: keeping it again is refused.
  await expect(keep).toBeDisabled();

  await capture(page);
  await keep.click();
  await expect(panel.getByRole("heading", { name: "Snapshot History (2/20)" })).toBeVisible();
  await expect(run(panel, 2).getByRole("button", { name: "Current" })).toHaveAttribute("aria-pressed", "true");
  await expect(run(panel, 1).getByRole("button", { name: "View" })).toHaveAttribute("aria-pressed", "false");

  await run(panel, 1).getByRole("button", { name: "Use as baseline" }).click();
  await expect(status(page, HISTORY_STATUS.selected(1, true))).toBeVisible();
  await expect(tab(page, "Compare")).toHaveAttribute("aria-current", "page");
  await showHistory(page);
  await expect(run(panel, 1).getByRole("button", { name: "Baseline" })).toHaveAttribute("aria-pressed", "true");

  await run(panel, 1).getByRole("button", { name: "View" }).click();
  await expect(status(page, HISTORY_STATUS.selected(1, false))).toBeVisible();
  await expect(tab(page, "Metrics")).toHaveAttribute("aria-current", "page");
  await showHistory(page);
  await expect(run(panel, 1).getByRole("button", { name: "Current" })).toHaveAttribute("aria-pressed", "true");
  await expect(run(panel, 2).getByRole("button", { name: "View" })).toHaveAttribute("aria-pressed", "false");

  await run(panel, 1).getByLabel("Run 1 label").fill("golden");
  await tab(page, "Metrics").click();
  await showHistory(page);
  await expect(run(panel, 1).getByLabel("Run 1 label")).toHaveValue("golden");

  const remove = run(panel, 2).getByRole("button", { name: "Remove run 2 from history" });
  await expect(remove).toHaveAttribute("title", "Remove from history only; loaded current and baseline remain.");
  await remove.click();
  await expect(status(page, HISTORY_STATUS.removed(2))).toBeVisible();
  await expect(run(panel, 2)).toHaveCount(0);
  await expect(panel.getByRole("heading", { name: "Snapshot History (1/20)" })).toBeVisible();

  await panel.getByLabel("Automatically retain new captures and imports").check();
  await expect(status(page, HISTORY_STATUS.autoRetain(true))).toBeVisible();
  await expect(panel.getByText(/^Auto-retain is on: the oldest run rolls off after 20 runs\./)).toBeVisible();

  const asked: string[] = [];
  page.once("dialog", (dialog) => {
    asked.push(dialog.message());
    void dialog.accept();
  });
  await clear.click();
  await expect(status(page, HISTORY_STATUS.cleared)).toBeVisible();
  expect(asked).toEqual([HISTORY_STATUS.clearConfirm]);
  await expect(panel.getByRole("heading", { name: "No runs kept yet" })).toBeVisible();
  await expect(clear).toBeDisabled();
  expect(errors).toEqual([]);
});

test("live capture locks every history control until it stops", async ({ page, errors }) => {
  await connected(page);
  const panel = await showHistory(page);
  await capture(page);
  await panel.getByRole("button", { name: "Keep current run" }).click();
  await expect(run(panel, 1)).toBeVisible();

  const controls = [
    panel.getByRole("button", { name: "Clear history" }),
    panel.getByLabel("Automatically retain new captures and imports"),
    // Live polls replace the current snapshot: the run's first button then reads View.
    run(panel, 1).getByRole("button", { name: /^(Current|View)$/ }),
    run(panel, 1).getByRole("button", { name: "Use as baseline" }),
    run(panel, 1).getByRole("button", { name: "Remove run 1 from history" }),
    run(panel, 1).getByLabel("Run 1 label"),
  ];
  for (const control of controls) await expect(control).toBeEnabled();

  await page.getByRole("button", { name: "Live Capture" }).click();
  await expect(panel.getByText(/Stop acquisition before changing history\.$/)).toBeVisible();
  for (const control of [panel.getByRole("button", { name: "Keep current run" }), ...controls]) {
    await expect(control).toBeDisabled();
  }
  // A click on a locked control changes nothing.
  await controls[4]?.click({ force: true });
  await expect(run(panel, 1)).toBeVisible();

  await page.getByRole("button", { name: "Stop Capture" }).click();
  await expect(panel.getByText(/Stop acquisition before changing history\.$/)).toHaveCount(0);
  for (const control of controls) await expect(control).toBeEnabled();
  expect(errors).toEqual([]);
});

test("the demo session cannot be kept", async ({ page, errors }) => {
  await page.goto(`${kOrigin}/`);
  await page.getByRole("button", { name: "Load Demo Data" }).click();
  await expect(page.getByText("Loaded simulated Cortex-M4 demo session")).toBeVisible();
  const panel = await showHistory(page);
  await expect(panel.getByRole("button", { name: "Keep current run" })).toBeDisabled();
  await expect(panel.getByRole("heading", { name: "No runs kept yet" })).toBeVisible();
  expect(errors).toEqual([]);
});
