// The comparison and regression gate, the call tree with its treemap, and the static WCET view in
// browser-preview mode: files go in by drops and pickers as a user would give them.

import type { Page } from "@playwright/test";

import config from "../playwright.config.ts";
import { denseGraph, treeSymbols } from "../bench/compare_data.ts";
import { snapshot } from "../src/model/testing/records.ts";
import { writeProfBinV5 } from "../src/model/formats/prof_bin/writer.ts";
import { baselineDump, currentDump, staticFile, symbolJson } from "./compare_fixtures.ts";
import { dropFiles, expect, kOrigin, seriousAxeFindings, test } from "./serve.ts";

// The desktop shell's page has the platform's SHA-256 digest, which a browser offers only in a
// secure context; the test origin is made one so the CSV is checked against its sidecar.
const launch = config.use?.launchOptions ?? {};
test.use({
  launchOptions: { ...launch, args: [...(launch.args ?? []), `--unsafely-treat-insecure-origin-as-secure=${kOrigin}`] },
});

/** The baseline run with its symbols, pinned, then the current run of another commit. */
async function loadBothRuns(page: Page, currentFrequency?: number): Promise<void> {
  await page.goto(`${kOrigin}/`);
  await dropFiles(page, [
    { name: "symbols.json", bytes: symbolJson() },
    { name: "baseline.bin", bytes: baselineDump() },
  ]);
  await expect(
    page.getByText("Drag & Drop complete: Loaded Symbols (symbols.json) + Snapshot (baseline.bin)"),
  ).toBeVisible();
  await page.getByRole("button", { name: "Compare", exact: true }).click();
  await page.getByRole("button", { name: "Pin Current as Baseline" }).click();
  await expect(page.getByText("Pinned current snapshot (session 0x1001) as differential baseline.")).toBeVisible();
  await dropFiles(page, [{ name: "current.bin", bytes: currentDump(currentFrequency) }]);
  await expect(page.getByText("Drag & Drop complete: Loaded Snapshot (current.bin)")).toBeVisible();
}

/** The texts of a table's cells whose content is wider than the cell, so partly cut off. */
async function clippedCells(page: Page, table: string): Promise<string[]> {
  return page
    .getByRole("table", { name: table })
    .evaluate((t) =>
      [...t.querySelectorAll('[role="cell"]')]
        .filter((cell) => cell.scrollWidth > cell.clientWidth)
        .map((cell) => cell.textContent ?? ""),
    );
}

async function expectNoSeriousAxeFindings(page: Page): Promise<void> {
  expect(await seriousAxeFindings(page)).toEqual([]);
}

test("pin a baseline, load a second run, acknowledge the limitation and see the verdict change", async ({
  page,
  errors,
}) => {
  await loadBothRuns(page);
  await page.getByRole("button", { name: "Compare", exact: true }).click();
  await expect(page.getByText("Baseline Session")).toContainText("0x00001001");
  await expect(page.getByText("Baseline Session")).toContainText("0x00001002");

  const prereq = page.getByRole("region", { name: "Comparison compatibility" });
  await expect(prereq.getByRole("list", { name: "Limitations to acknowledge" }).getByRole("listitem")).toHaveText([
    "Build provenance differs (gitCommit); acknowledge that this is an intentional cross-build comparison.",
  ]);
  const verdict = page.getByRole("status").filter({ hasText: "REGRESSION GATE" });
  await expect(verdict).toHaveText(
    "REGRESSION GATE WITHHELD: Acknowledge the listed provenance/scope limitations before evaluating this comparison.",
  );
  await expect(verdict).toHaveClass(/gate-failed/);

  await page.getByLabel("I acknowledge these provenance/scope limitations for this comparison").check();
  await expect(verdict).toHaveText(
    "REGRESSION GATE FAILED (> +15% per-call Avg or Max): PID_ComputeTorque (avg +30.3%)",
  );

  // 30.25 % passes at 30.5; the field holds entries to 1..200.
  const threshold = page.locator("#comparison-threshold");
  await threshold.fill("30.5");
  await expect(verdict).toHaveText(
    "REGRESSION GATE PASSED WITH ACKNOWLEDGED LIMITATIONS: No per-call Avg or Max increase exceeds +30.5% across 7 matched edges (1 improved, 1 regressed, 5 unchanged; 0 new and 0 removed edges not graded)",
  );
  await expect(verdict).toHaveClass(/gate-passed/);
  await threshold.fill("-5");
  await threshold.blur();
  await expect(threshold).toHaveValue("1");
  await expect(verdict).toContainText("REGRESSION GATE FAILED (> +1% per-call Avg or Max)");

  const table = page.getByRole("table", { name: "Caller edges, baseline vs current" });
  await expect(table.getByRole("row").nth(1)).toContainText("REGRESSED");
  await expect(table.getByRole("row").nth(1)).toContainText("PID_ComputeTorque");
  await expect(table.getByRole("row").nth(1)).toContainText("+30.25%");
  expect(errors).toEqual([]);
});

test("a new capture clears the acknowledgement", async ({ page, errors }) => {
  await loadBothRuns(page);
  await page.getByRole("button", { name: "Compare", exact: true }).click();
  const box = page.getByLabel("I acknowledge these provenance/scope limitations for this comparison");
  await box.check();
  await dropFiles(page, [{ name: "again.bin", bytes: currentDump() }]);
  await expect(page.getByText("Drag & Drop complete: Loaded Snapshot (again.bin)")).toBeVisible();
  await page.getByRole("button", { name: "Compare", exact: true }).click();
  await expect(box).not.toBeChecked();
  await expect(page.getByRole("status").filter({ hasText: "REGRESSION GATE" })).toContainText(
    "REGRESSION GATE WITHHELD:",
  );
  expect(errors).toEqual([]);
});

test("the call tree and the treemap stay in step", async ({ page, errors }) => {
  await loadBothRuns(page);
  await page.getByRole("button", { name: "Call Tree", exact: true }).click();
  const table = page.getByRole("table", { name: "Call hierarchy" });
  await expect(table.getByRole("button", { name: "main", exact: true })).toBeVisible();
  await expect(table.getByRole("button", { name: "Collapse FOC_ControlLoop" })).toHaveAttribute(
    "aria-expanded",
    "true",
  );

  // A row chosen in the table becomes the treemap's focus tile.
  await table.getByRole("button", { name: "PID_ComputeTorque", exact: true }).click();
  const detail = page.locator(".treemap-detail");
  await expect(detail).toContainText("PID_ComputeTorque");
  await expect(detail).toContainText("Caller: FOC_ControlLoop");

  // Collapse everything, then choose a tile: the tree opens again and the tile's row is selected.
  await page.getByRole("button", { name: "[-] Collapse All" }).click();
  await expect(table.getByRole("button", { name: "SVPWM_UpdateDuty", exact: true })).toHaveCount(0);
  const treemap = page.getByRole("group", { name: "Self cycle treemap" });
  await treemap.getByRole("button", { pressed: true }).focus();
  await page.keyboard.press("End");
  const last = (await detail.locator("strong").textContent()) ?? "";
  await page.keyboard.press("Enter");
  await expect(table.getByRole("button", { name: last, exact: true }).first()).toBeVisible();
  await expect(table.locator("[aria-current=true]")).toHaveText(last);

  // A pointer click on the largest tile (top left) selects that edge's row.
  await treemap.click({ position: { x: 20, y: 20 } });
  const first = (await detail.locator("strong").textContent()) ?? "";
  await expect(table.locator("[aria-current=true]")).toHaveText(first);
  await expect(page.getByText(/Tree truncated/)).toHaveCount(0);
  expect(errors).toEqual([]);
});

test("a dense call graph stops at the node budget and says how much was left out", async ({ page, errors }) => {
  await page.goto(`${kOrigin}/`);
  await dropFiles(page, [
    { name: "dense.json", bytes: Buffer.from(treeSymbols(64)) },
    { name: "dense.bin", bytes: Buffer.from(writeProfBinV5(snapshot(denseGraph(64), { frequency: 64_000_000 }))) },
  ]);
  await expect(
    page.getByText("Drag & Drop complete: Loaded Symbols (dense.json) + Snapshot (dense.bin)"),
  ).toBeVisible();
  await page.getByRole("button", { name: "Call Tree", exact: true }).click();
  await expect(page.getByRole("status").filter({ hasText: "Tree truncated:" })).toHaveText(
    /^Tree truncated: expansion stopped at 99,984 nodes \(budget 100,000\); more than 1,000,000 further nodes of the complete tree are not shown\./,
  );
  await page.getByRole("button", { name: "[-] Collapse All" }).click();
  const table = page.getByRole("table", { name: "Call hierarchy" });
  await table.getByRole("button", { name: "Expand f0" }).click();
  // The callers with the least inclusive cycles come last; the cut runs through their callees.
  await page.locator(".calltree-grid").evaluate((grid) => grid.scrollTo(0, grid.scrollHeight));
  await table
    .getByRole("button", { name: /^Expand f\d+$/ })
    .last()
    .click();
  await page.locator(".calltree-grid").evaluate((grid) => grid.scrollTo(0, grid.scrollHeight));
  await expect(table.getByText("+61 callees not shown").first()).toBeVisible();
  await page.screenshot({ path: "test-results/compare-calltree-truncated.png" });
  expect(errors).toEqual([]);
});

test("cycles marked (time unavailable) are shown whole in the comparison and static tables", async ({
  page,
  errors,
}) => {
  // The runs' clocks differ, so deltas have no clock; a CSV without its sidecar has no analysis clock.
  await loadBothRuns(page, 48_000_000);
  await page.getByRole("group", { name: "Timing display units" }).getByRole("button", { name: "µs" }).click();
  const compare = "Caller edges, baseline vs current";
  await expect(page.getByRole("table", { name: compare }).getByText("c (time unavailable)").first()).toBeVisible();
  expect(await clippedCells(page, compare)).toEqual([]);

  await dropFiles(page, [{ name: "motor.wcet.csv", bytes: staticFile("motor.wcet.csv") }]);
  const estimates = "Static estimate vs measured maximum";
  await expect(page.getByRole("table", { name: estimates }).getByText("c (time unavailable)").first()).toBeVisible();
  expect(await clippedCells(page, estimates)).toEqual([]);
  expect(errors).toEqual([]);
});

test("a WCET CSV with its sidecar shows the checks and the graded rows", async ({ page, errors }) => {
  await loadBothRuns(page);
  await dropFiles(page, [
    { name: "motor.wcet.csv", bytes: staticFile("motor.wcet.csv") },
    { name: "motor.analysis.json", bytes: staticFile("motor.analysis.json") },
  ]);
  await expect(page.getByRole("heading", { name: "Static Timing Estimate vs. Measured Maximum" })).toBeVisible();
  await expect(page.getByText("Report: motor.wcet.csv.")).toBeVisible();
  await expect(
    page.getByText(
      /^Analysis clock 64,000,000 Hz \(from motor\.analysis\.json\) · model cortex-m4 pipeline · includes profiler hooks$/,
    ),
  ).toBeVisible();
  await expect(page.getByText("Sidecar matches CSV", { exact: true })).toHaveClass(/badge-ok/);
  await expect(page.getByText("Report build unverified", { exact: true })).toHaveClass(/badge-neutral/);
  await expect(page.getByText("Load the firmware ELF to compare it with the analysed build.")).toBeVisible();

  const table = page.getByRole("table", { name: "Static estimate vs measured maximum" });
  const rowOf = (name: string) => table.getByRole("row").filter({ hasText: name });
  await expect(rowOf("PID_ComputeTorque")).toContainText("WITHIN ESTIMATE");
  await expect(rowOf("FOC_ControlLoop")).toContainText("EXCEEDS ESTIMATE");
  await expect(rowOf("FOC_ControlLoop")).toContainText("CRITICAL +140 c");
  await expect(rowOf("main")).toContainText("NO STATIC ESTIMATE");

  await page.getByLabel("Marginal allowance (cycles; severity only, exceedance still reported)").fill("200");
  await expect(rowOf("FOC_ControlLoop")).toContainText("MARGINAL +140 c");

  // A CSV the sidecar does not describe marks every comparable row as a build mismatch.
  await dropFiles(page, [
    { name: "edited.csv", bytes: Buffer.from(staticFile("motor.wcet.csv").toString() + "extra_fn,10,\n") },
  ]);
  await expect(page.getByText("Sidecar CSV mismatch", { exact: true })).toHaveClass(/badge-danger/);
  await expect(
    page.getByRole("alert").filter({ hasText: "The CSV was modified or belongs to a different analysis." }),
  ).toBeVisible();
  await expect(rowOf("FOC_ControlLoop")).toContainText("BUILD MISMATCH");

  await page.getByRole("button", { name: "Clear WCET" }).click();
  await expect(page.getByText(/^Load a tolvane WCET CSV or a dravel results\.csv/)).toBeVisible();
  expect(errors).toEqual([]);
});

test("a scenario report: choosing a context and a variant, and a refused selection", async ({ page, errors }) => {
  await loadBothRuns(page);
  await dropFiles(page, [{ name: "results.csv", bytes: staticFile("results.csv") }]);
  await expect(page.getByText("Report: results.csv.")).toBeVisible();
  await expect(
    page.getByText(/^Analysis clock 64,000,000 Hz \(from report cpu_clock_hz\) · config abcdef…$/),
  ).toBeVisible();
  const table = page.getByRole("table", { name: "Static estimate vs measured maximum" });
  await expect(table.getByRole("row").filter({ hasText: "FOC_ControlLoop" })).toContainText("EXCEEDS ESTIMATE");

  const context = page.getByLabel("Release · role · scenario");
  await context.selectOption({ label: "r1 · motor · overload" });
  await expect(page.getByRole("alert").filter({ hasText: "multiple variants" })).toHaveText(
    'Root "FOC_ControlLoop" has multiple variants; select one variant.',
  );
  await page.getByLabel("Variant").selectOption("safe");
  await expect(table.getByRole("row").filter({ hasText: "FOC_ControlLoop" })).toContainText("1,900 c");

  await context.selectOption({ label: "r1 · safety · nominal" });
  await expect(page.getByRole("alert").filter({ hasText: "mix" })).toHaveText(
    "Selected results mix different clocks or ELF builds.",
  );
  await expect(table.getByRole("row")).toHaveCount(1);
  await page.screenshot({ path: "test-results/compare-wcet-scenario.png", fullPage: true });
  expect(errors).toEqual([]);
});

test("a malformed static file is refused and the loaded results stay", async ({ page, errors }) => {
  await loadBothRuns(page);
  await dropFiles(page, [{ name: "motor.wcet.csv", bytes: staticFile("motor.wcet.csv") }]);
  await expect(page.getByText("Report: motor.wcet.csv.")).toBeVisible();
  await dropFiles(page, [{ name: "broken.csv", bytes: Buffer.from('function,max_cycles\n"open,1\n') }]);
  const alert = page.getByRole("alert", { name: "Static analysis import failed" });
  await expect(alert).toContainText("Unterminated quoted CSV field.");
  await expect(alert).toContainText("Previous results are retained.");
  await expect(page.getByText("Report: motor.wcet.csv.")).toBeVisible();
  expect(errors).toEqual([]);
});

for (const theme of ["dark", "light"] as const) {
  for (const size of [
    { width: 1480, height: 920 },
    { width: 1100, height: 720 },
  ]) {
    test(`views in the ${theme} theme at ${size.width}x${size.height}: axe and screenshots`, async ({
      page,
      errors,
    }) => {
      await page.addInitScript((value) => window.localStorage.setItem("profiler_theme", value), theme);
      await page.setViewportSize(size);
      await loadBothRuns(page);
      await dropFiles(page, [
        { name: "motor.wcet.csv", bytes: staticFile("motor.wcet.csv") },
        { name: "motor.analysis.json", bytes: staticFile("motor.analysis.json") },
      ]);
      await expect(page.getByText("Sidecar matches CSV", { exact: true })).toBeVisible();
      const shot = async (name: string) => {
        await page.evaluate(() => document.fonts.ready);
        await expectNoSeriousAxeFindings(page);
        await page.screenshot({ path: `test-results/compare-${name}-${theme}-${size.width}.png`, fullPage: true });
      };
      await shot("wcet");
      await page.getByRole("button", { name: "Compare", exact: true }).click();
      await page.getByLabel("I acknowledge these provenance/scope limitations for this comparison").check();
      await shot("diff");
      await page.getByRole("button", { name: "Call Tree", exact: true }).click();
      await page
        .getByRole("table", { name: "Call hierarchy" })
        .getByRole("button", { name: "PID_ComputeTorque", exact: true })
        .click();
      await shot("calltree");
      expect(errors).toEqual([]);
    });
  }
}
