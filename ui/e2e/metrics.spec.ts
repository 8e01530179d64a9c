// Metrics table, function inspector, SLA budgets panel, jitter view and KPI ribbon in browser-preview
// mode, on a real dump (testdata/dump/v5_records.bin, 168 MHz) with a symbol file applied so that
// function names and addresses differ: sorting by every column, filtering by name and by both
// address forms, a budget typed in µs reaching the table and the panel (by mouse and by keyboard
// only), accessibility of every view, and screenshots of each view in both themes and sizes.
import { readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

import type { Locator, Page } from "@playwright/test";

import { writeProfBinV5 } from "../src/model/formats/prof_bin/writer.ts";
import { record, snapshot } from "../src/model/testing/records.ts";
import { expect, kOrigin, seriousAxeFindings, test } from "./serve.ts";

const testdata = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../testdata");
const dumpPath = path.join(testdata, "dump/v5_records.bin");

interface GoldenRecord {
  fnAddress: number;
  callCount: number;
  totalCycles: number;
  minCycles: number;
  maxCycles: number;
  avgCycles: number;
  jitterCycles: number;
  p99Cycles: number;
}
const golden = (
  JSON.parse(readFileSync(path.join(testdata, "dump/v5_records.strict.json"), "utf8")) as { records: GoldenRecord[] }
).records;

// Names for four of the six functions; the other two keep their placeholder names.
const kSymbols: Record<string, string> = {
  "0x08000400": "main",
  "0x08001234": "FOC_ControlLoop",
  "0x08002000": "PID_Update",
  "0x08003000": "UART_Tx",
};
const hex8 = (a: number): string => "0x" + (a >>> 0).toString(16).toUpperCase().padStart(8, "0");
const nameOf = (r: GoldenRecord): string => kSymbols[hex8(r.fnAddress & ~1)] ?? hex8(r.fnAddress);

async function openDump(page: Page): Promise<void> {
  await page.goto(`${kOrigin}/`);
  await page.locator('input[data-picker="snapshot"]').setInputFiles(dumpPath);
  await expect(page.getByRole("region", { name: "Metrics table, scroll horizontally" })).toBeVisible();
  await page.locator('input[data-picker="symbols"]').setInputFiles({
    name: "firmware.json",
    mimeType: "application/json",
    buffer: Buffer.from(JSON.stringify(kSymbols)),
  });
  await expect(page.getByRole("button", { name: /^Inspect PID_Update,/ })).toBeVisible();
}

const table = (page: Page): Locator => page.getByRole("region", { name: "Metrics table, scroll horizontally" });

/** Function names of the rendered rows, top to bottom. */
async function shownNames(page: Page): Promise<string[]> {
  const labels = await table(page)
    .getByRole("button", { name: /^Inspect / })
    .evaluateAll((els) => els.map((e) => e.getAttribute("aria-label") ?? ""));
  return labels.map((l) => l.replace(/^Inspect /, "").replace(/, caller .*$/, ""));
}

const collator = new Intl.Collator();

function expectedOrder(key: keyof GoldenRecord | "functionName", descending: boolean): string[] {
  const rows = golden.map((r, i) => ({ r, i, name: nameOf(r) }));
  rows.sort((a, b) => {
    const d = key === "functionName" ? collator.compare(a.name, b.name) : (a.r[key] as number) - (b.r[key] as number);
    return (descending ? -d : d) || a.i - b.i;
  });
  return rows.map((x) => x.name);
}

async function viewTab(page: Page, name: RegExp): Promise<void> {
  await page.getByRole("navigation", { name: "Analysis views" }).getByRole("button", { name }).click();
}

test("sorting by every sortable column, descending first, then ascending", async ({ page, errors }) => {
  await openDump(page);
  // Default: total cycles, descending; clicking the active column flips it.
  expect(await shownNames(page)).toEqual(expectedOrder("totalCycles", true));
  await page.getByRole("button", { name: "Sort by Total", exact: true }).click();
  expect(await shownNames(page)).toEqual(expectedOrder("totalCycles", false));
  const numeric: [string, keyof GoldenRecord][] = [
    ["Calls", "callCount"],
    ["Total", "totalCycles"],
    ["Avg", "avgCycles"],
    ["Min", "minCycles"],
    ["Max / WCET", "maxCycles"],
    ["p99 est.", "p99Cycles"],
    ["Jitter (+Δ / est. σ)", "jitterCycles"],
  ];
  for (const [header, key] of [["Function", "functionName"] as [string, "functionName"], ...numeric]) {
    const button = page.getByRole("button", { name: `Sort by ${header}`, exact: true });
    // A column that is not the active one starts descending; a second click flips it.
    const headerCell = page.getByRole("columnheader").filter({ has: button });
    await button.click();
    await expect(headerCell).toHaveAttribute("aria-sort", "descending");
    expect(await shownNames(page), `${header} first click`).toEqual(expectedOrder(key, true));
    await button.click();
    await expect(headerCell).toHaveAttribute("aria-sort", "ascending");
    expect(await shownNames(page), `${header} second click`).toEqual(expectedOrder(key, false));
  }
  // The caller column sorts by the resolved caller names in the locale's order.
  await page.getByRole("button", { name: "Sort by Caller Edge", exact: true }).click();
  const callers = await table(page).locator("tbody .caller-badge").allTextContents();
  expect(callers).toEqual([...callers].sort(collator.compare).reverse());
  expect(errors).toEqual([]);
});

test("the filter matches names and both address forms", async ({ page, errors }) => {
  await openDump(page);
  const filter = page.getByRole("searchbox", { name: "Filter metrics" });
  const cases: [string, string[]][] = [
    ["  pid_ ", ["PID_Update"]],
    ["0x8000400", ["main"]],
    ["0x08000400", ["main"]],
    ["0x0000001c", ["0x0000001C"]],
    ["0x1c", ["0x0000001C"]],
  ];
  for (const [text, want] of cases) {
    await filter.fill(text);
    await expect.poll(() => shownNames(page), { message: text }).toEqual(want);
  }
  await filter.fill("no such function");
  await expect(table(page).getByText("No functions match the current filter.")).toBeVisible();
  expect(errors).toEqual([]);
});

test("a budget typed in µs in the inspector changes the table and the budgets panel", async ({ page, errors }) => {
  await openDump(page);
  await page.getByRole("button", { name: /^Inspect PID_Update,/ }).click();
  const drawer = page.getByRole("complementary", { name: "Function inspector: PID_Update" });
  await expect(drawer).toBeVisible();
  await expect(drawer.getByRole("button", { name: "Close function inspector" })).toBeFocused();
  await expect(drawer.getByText("NO BUDGET", { exact: true })).toBeVisible();

  const field = drawer.getByRole("spinbutton", { name: "Execution budget" });
  const unit = drawer.getByRole("combobox", { name: "Budget entry unit" });
  // No budget yet: the editor proposes ceil(max × 1.1) in double precision, 220,001 for 200,000.
  await expect(field).toHaveValue("220001");
  await unit.selectOption("us");
  await field.fill("1000");
  // Back and forth without editing keeps the value.
  await unit.selectOption("cycles");
  await expect(field).toHaveValue("168000");
  await unit.selectOption("us");
  await expect(field).toHaveValue("1000");
  await drawer.getByRole("button", { name: "Apply budget" }).click();

  const row = table(page)
    .getByRole("row")
    .filter({ has: page.getByRole("button", { name: /^Inspect PID_Update,/ }) });
  await expect(row.getByText(/^BREACH \(1x > 168,000 c\)$/)).toBeVisible();
  await expect(drawer.getByText("SLA BREACH")).toBeVisible();
  await expect(drawer.getByRole("meter", { name: "Observed maximum versus Runtime SLA budget" })).toBeVisible();

  await viewTab(page, /^Budgets/);
  await expect(
    page.getByRole("navigation", { name: "Analysis views" }).getByRole("button", { name: "Budgets (1)" }),
  ).toBeVisible();
  const budgetRow = page.getByRole("row").filter({ has: page.getByRole("rowheader", { name: "PID_Update" }) });
  await expect(budgetRow.getByText("BREACH", { exact: true })).toBeVisible();
  await expect(budgetRow.getByRole("spinbutton", { name: "Budget for PID_Update" })).toHaveValue("168000");
  await expect(budgetRow.getByText("celqor")).toBeVisible();
  await expect(
    page.getByRole("status").filter({ hasText: "1 breach · 0 at risk · 0 ok · 5 without budget" }),
  ).toBeVisible();

  // Raising it in the panel clears the breach everywhere.
  await budgetRow.getByRole("spinbutton", { name: "Budget for PID_Update" }).fill("250000");
  await budgetRow.getByRole("spinbutton", { name: "Budget for PID_Update" }).blur();
  await expect(budgetRow.getByText("OK", { exact: true })).toBeVisible();
  await viewTab(page, /^Metrics/);
  await expect(row.getByText(/^OK ≤250,000 c$/)).toBeVisible();
  expect(errors).toEqual([]);
});

test("the same path by keyboard only: filter, open the inspector, set a µs budget, close", async ({ page, errors }) => {
  await openDump(page);
  const tabTo = async (target: Locator, max = 80, key = "Tab"): Promise<void> => {
    for (let i = 0; i < max; i++) {
      if (await target.evaluate((el) => el === document.activeElement)) return;
      await page.keyboard.press(key);
    }
    throw new Error("focus never reached the target");
  };
  const filter = page.getByRole("searchbox", { name: "Filter metrics" });
  await tabTo(filter);
  await page.keyboard.type("0x08002000");
  const fnButton = page.getByRole("button", { name: /^Inspect PID_Update,/ });
  await tabTo(fnButton);
  await page.keyboard.press("Enter");
  const drawer = page.getByRole("complementary", { name: "Function inspector: PID_Update" });
  await expect(drawer.getByRole("button", { name: "Close function inspector" })).toBeFocused();

  const unit = drawer.getByRole("combobox", { name: "Budget entry unit" });
  await tabTo(unit);
  await page.keyboard.press("ArrowDown"); // Cycles → Microseconds (µs)
  await expect(unit).toHaveValue("us");
  const field = drawer.getByRole("spinbutton", { name: "Execution budget" });
  await tabTo(field, 5, "Shift+Tab");
  await page.keyboard.press("Control+A");
  await page.keyboard.type("1500");
  await tabTo(drawer.getByRole("button", { name: "Apply budget" }));
  await page.keyboard.press("Enter");
  await expect(drawer.getByText("WITHIN BUDGET")).toBeVisible();
  await page.keyboard.press("Escape");
  await expect(drawer).toHaveCount(0);
  await expect(fnButton).toBeFocused();
  const row = table(page).getByRole("row").filter({ has: fnButton });
  await expect(row.getByText(/^OK ≤252,000 c$/)).toBeVisible();

  await tabTo(
    page.getByRole("navigation", { name: "Analysis views" }).getByRole("button", { name: "Budgets" }),
    80,
    "Shift+Tab",
  );
  await page.keyboard.press("Enter");
  const budgetRow = page.getByRole("row").filter({ has: page.getByRole("rowheader", { name: "PID_Update" }) });
  await expect(budgetRow.getByText("OK", { exact: true })).toBeVisible();
  await expect(budgetRow.getByRole("spinbutton", { name: "Budget for PID_Update" })).toHaveValue("252000");
  expect(errors).toEqual([]);
});

test("live demo ticks keep the keyboard focus where the user put it while the inspector is open", async ({
  page,
  errors,
}) => {
  await page.goto(`${kOrigin}/`);
  await page.getByRole("button", { name: "Load Demo Data" }).click();
  await page.getByRole("button", { name: /^Inspect PID_ComputeTorque,/ }).click();
  const close = page
    .getByRole("complementary", { name: "Function inspector: PID_ComputeTorque" })
    .getByRole("button", { name: "Close function inspector" });
  await expect(close).toBeFocused();
  await page.getByRole("button", { name: "Live Capture" }).click();
  const filter = page.getByRole("searchbox", { name: "Filter metrics" });
  await filter.focus();
  // Each tick of the simulator is a new snapshot of the same edge; wait for a few of them.
  const total = page.locator(".kpi-card").nth(1).locator(".kpi-value");
  for (let tick = 0; tick < 3; tick++) {
    const before = await total.textContent();
    await expect(total).not.toHaveText(before ?? "");
  }
  await expect(filter).toBeFocused();
  await page.keyboard.type("PID");
  await expect(filter).toHaveValue("PID");
  await page.getByRole("button", { name: "Stop Capture" }).click();
  expect(errors).toEqual([]);
});

// One test per theme: the four axe scans of one theme already take most of a test's time-out on a
// slow machine.
for (const theme of ["dark", "light"] as const) {
  test(`no serious or critical accessibility issue on the metrics, inspector, jitter, budgets and KPI views, ${theme}`, async ({
    page,
    errors,
  }) => {
    test.slow(); // axe scans take seconds each on a loaded machine
    await page.addInitScript((t) => window.localStorage.setItem("profiler_theme", t), theme);
    await openDump(page);
    await page.getByRole("button", { name: "Capture details" }).click();
    await page.getByRole("button", { name: /^Inspect PID_Update,/ }).click();
    await page.getByText("View latency distribution as a table").click();
    const scans: [string, string][] = [
      ["metrics", ".inspector-layout"],
      ["kpi", ".kpi-ribbon"],
    ];
    for (const [view, selector] of scans) {
      await page.waitForTimeout(300); // let the drawer finish sliding in
      const findings = await seriousAxeFindings(page, selector);
      expect(findings.map((f) => `${theme} ${view}: ${f}`)).toEqual([]);
    }
    for (const [tab, selector] of [
      [/^Jitter/, ".jitter-panels"],
      [/^Budgets/, ".budgets-panel"],
    ] as const) {
      await viewTab(page, tab);
      if (selector === ".jitter-panels") await page.getByText("View jitter buckets as a table").click();
      const findings = await seriousAxeFindings(page, selector);
      expect(findings.map((f) => `${theme} ${selector}: ${f}`)).toEqual([]);
    }
    expect(errors).toEqual([]);
  });
}

for (const theme of ["dark", "light"] as const) {
  for (const [width, height] of [
    [1480, 920],
    [1100, 720],
  ] as const) {
    test(`screenshots of every view, ${theme}, ${width}x${height}`, async ({ page, errors }) => {
      await page.setViewportSize({ width, height });
      await page.addInitScript((t) => window.localStorage.setItem("profiler_theme", t), theme);
      await openDump(page);
      const shot = (name: string) =>
        page.screenshot({ path: `test-results/metrics-views/${name}-${theme}-${width}.png` });
      await shot("metrics");
      await page.getByRole("button", { name: /^Inspect PID_Update,/ }).click();
      await page.getByRole("spinbutton", { name: "Execution budget" }).fill("150000");
      await page.getByRole("button", { name: "Apply budget" }).click();
      await page.waitForTimeout(300);
      await shot("inspector");
      await page.getByRole("button", { name: "Capture details" }).click();
      await shot("kpi-expanded");
      await page.getByRole("button", { name: "Customize columns" }).click();
      await shot("columns-menu");
      await page.keyboard.press("Escape");
      await viewTab(page, /^Jitter/);
      await page.getByRole("button", { name: "PID_Update" }).click();
      await shot("jitter");
      await viewTab(page, /^Budgets/);
      await shot("budgets");
      expect(errors).toEqual([]);
    });
  }
}

test("a dump inside a crash header shows the crash banner above the KPI cards", async ({ page, errors }) => {
  await page.goto(`${kOrigin}/`);
  await page.locator('input[data-picker="snapshot"]').setInputFiles(path.join(testdata, "dump/crsh_good.bin"));
  const ribbon = page.getByRole("region", { name: "Capture summary" });
  await expect(ribbon.locator(".crash-banner strong")).toHaveText("CRASH DUMP RECOVERED (ASSERT)");
  await expect(ribbon.locator(".crash-banner")).toContainText(
    / — Fault Timestamp: [\d,.\s]+ ticks \| Payload: \d+ bytes \| Header CRC32: 0x9CF32FBF$/,
  );
  await page.screenshot({ path: "test-results/metrics-views/crash-banner.png" });
  expect(errors).toEqual([]);
});

test("the column menu: Escape gives the focus back to its button, a press outside closes it", async ({
  page,
  errors,
}) => {
  await openDump(page);
  const trigger = page.getByRole("button", { name: "Customize columns" });
  const menu = page.getByRole("group", { name: "Visible columns" });
  await trigger.click();
  await expect(trigger).toHaveAttribute("aria-expanded", "true");
  await menu.getByRole("checkbox").first().uncheck();
  // A press inside leaves it open.
  await expect(menu).toBeVisible();
  await menu.getByRole("checkbox").first().focus();
  await page.keyboard.press("Escape");
  await expect(menu).toHaveCount(0);
  await expect(trigger).toBeFocused();
  await trigger.click();
  await page.getByRole("heading", { name: /Runtime Metrics/ }).click();
  await expect(menu).toHaveCount(0);
  await expect(trigger).toHaveAttribute("aria-expanded", "false");
  expect(errors).toEqual([]);
});

/**
 * Opens a snapshot of `count` functions whose totals fall with their address, so the default order
 * (total, largest first) puts row i at address 0x08000000 + 16 * i.
 */
async function openLongTable(page: Page, count: number): Promise<void> {
  const records = Array.from({ length: count }, (_, i) =>
    record({ fnAddress: 0x08000000 + 16 * i, totalCycles: (count - i) * 1000 }),
  );
  await page.goto(`${kOrigin}/`);
  await page.locator('input[data-picker="snapshot"]').setInputFiles({
    name: "long.bin",
    mimeType: "application/octet-stream",
    buffer: Buffer.from(writeProfBinV5(snapshot(records))),
  });
  await expect(page.getByRole("button", { name: /^Inspect 0x08000000,/ })).toBeVisible();
}

test("a long table renders only the rows in view, wherever it is scrolled", async ({ page, errors }) => {
  const count = 5000;
  await openLongTable(page, count);
  const addressOf = (row: number): string => hex8(0x08000000 + 16 * row);
  for (const row of [2500, count - 1, 0]) {
    // Rows have one height: the row's share of the scroll height is where it starts.
    await table(page).evaluate((box, share) => {
      box.scrollTop = box.scrollHeight * share;
    }, row / count);
    await expect(page.getByRole("button", { name: new RegExp(`^Inspect ${addressOf(row)},`) })).toBeVisible();
    const shown = await shownNames(page);
    expect(shown.length).toBeLessThan(100);
    expect(shown).toContain(addressOf(row));
  }
  expect(errors).toEqual([]);
});

test("the rows a scroll brings into view are there in the frame that shows the scroll", async ({ page, errors }) => {
  const count = 5000;
  await openLongTable(page, count);
  // Jumps far past the rendered rows (the last one to the end of the list). A frame's callbacks run
  // after its scroll event and before its paint: the rows they see are the rows that frame shows.
  const rows = [1200, 3000, count - 1];
  const seen = await table(page).evaluate(async (box, targets) => {
    const frame = (): Promise<void> => new Promise((done) => requestAnimationFrame(() => done()));
    const names: string[][] = [];
    for (const row of targets) {
      await frame();
      box.scrollTop = row * 52;
      await frame();
      names.push([...box.querySelectorAll(".metrics-fn-name")].map((b) => b.getAttribute("aria-label") ?? ""));
    }
    return names;
  }, rows);
  const rowName = (row: number): string => `Inspect ${hex8(0x08000000 + 16 * row)},`;
  expect(rows.map((row, k) => seen[k]?.some((name) => name.startsWith(rowName(row))))).toEqual([true, true, true]);
  expect(errors).toEqual([]);
});

// A large list shown for the first time comes in a render after the rest of the page's; shown again
// (the view opened anew), its rows are there in the first frame, without a busy empty table.
test("a large table opened again shows its rows in its first frame", async ({ page, errors }) => {
  await openLongTable(page, 5000);
  await expect(page.locator('.metrics-panel[aria-busy="true"]')).toHaveCount(0);
  await viewTab(page, /^History/);
  const first = await page.evaluate(async () => {
    const tab = [...document.querySelectorAll<HTMLButtonElement>('nav[aria-label="Analysis views"] button')].find((b) =>
      (b.textContent ?? "").startsWith("Metrics"),
    );
    tab?.click();
    await new Promise<void>((done) => requestAnimationFrame(() => done()));
    const panel = document.querySelector(".metrics-panel");
    return { busy: panel?.getAttribute("aria-busy"), rows: panel?.querySelectorAll(".metrics-fn-name").length ?? 0 };
  });
  expect(first.busy).toBe("false");
  expect(first.rows).toBeGreaterThan(0);
  expect(errors).toEqual([]);
});
