// Speed of the comparison, the regression gate and the call tree in Chromium, with 65,535 caller edges
// in the baseline and in the current run:
//   diff rows and tally              <= 150 ms  (pure functions, in the page's JavaScript engine)
//   comparison view first draw       <= 300 ms  (tab click to the next frame)
//   call tree and treemap first draw <= 500 ms  (tab click to the next frame)
//   expand / collapse                <=  50 ms  (click to the next frame)
// and the node count and build time of the call tree of a dense graph under the node budget.
//
//   ../tools/build-ui.sh && npx playwright test -c bench/playwright.config.ts

import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

import type { Page } from "@playwright/test";

import { writeProfBinV5 } from "../src/model/formats/prof_bin/writer.ts";
import { expect, kOrigin, test } from "../e2e/serve.ts";
import { treeProfile, treeSymbols } from "./compare_data.ts";

const kEdges = 65_535;
const strict = process.env.CELQOR_BENCH_STRICT === "1";
const ui = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");

/** The pure functions bundled for the page (see compare_entry.ts). */
function benchBundle(): string {
  const out = path.join(mkdtempSync(path.join(tmpdir(), "celqor-bench-")), "bench.js");
  execFileSync(
    path.join(ui, "node_modules/.bin/rolldown"),
    [path.join(ui, "bench/compare_entry.ts"), "--format", "iife", "-o", out],
    {
      stdio: "ignore",
    },
  );
  return readFileSync(out, "utf8");
}

const figures: [string, number, number | null][] = [];

function report(name: string, ms: number, target: number | null): void {
  figures.push([name, ms, target]);
  console.log(
    `${name.padEnd(52)} ${ms.toFixed(1).padStart(8)} ms${target === null ? "" : `   (target ≤ ${target} ms)`}`,
  );
  if (strict && target !== null) expect(ms, name).toBeLessThanOrEqual(target);
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)] as number;
}

/** Runs `action` in the page, then waits for `ready` and the next frame; answers the elapsed ms. */
async function timeToFrame(page: Page, action: string, ready: string): Promise<number> {
  return page.evaluate(
    async ({ action, ready }) => {
      const start = performance.now();
      (document.querySelector(action) as HTMLElement | null)?.click();
      await new Promise<void>((resolve) => {
        const check = () => (document.querySelector(ready) ? resolve() : requestAnimationFrame(check));
        check();
      });
      await new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));
      return performance.now() - start;
    },
    { action, ready },
  );
}

test("pure: diff rows, tally and call tree in Chromium", async ({ page, errors }) => {
  await page.goto(`${kOrigin}/`);
  await page.addScriptTag({ content: benchBundle() });
  const result = await page.evaluate((n) => {
    type Bench = {
      compareSnapshots: (a: unknown, b: unknown) => { rows: unknown[]; sharedEdges: number };
      evaluateRegressionGate: (rows: unknown[], t: number) => { gateViolations: unknown[] };
      buildCallTreeDetailed: (
        records: unknown[],
        budget?: number,
      ) => { nodeCount: number; truncation: { omittedNodes: number; exact: boolean } | null };
      layoutTreemap: (records: unknown[]) => unknown[];
      treeProfile: (n: number, seed: number, drift?: number) => { records: unknown[] };
      denseGraph: (n: number) => unknown[];
    };
    const b = (globalThis as unknown as { celqorBench: Bench }).celqorBench;
    const base = b.treeProfile(n, 1);
    const curr = b.treeProfile(n, 2, 0.3);
    const time = (fn: () => unknown, runs: number) => {
      const out: number[] = [];
      let value: unknown;
      for (let i = 0; i < runs; i++) {
        const t0 = performance.now();
        value = fn();
        out.push(performance.now() - t0);
      }
      return { ms: out, value };
    };
    const diff = time(() => {
      const c = b.compareSnapshots(base, curr);
      return [c.rows.length, c.sharedEdges, b.evaluateRegressionGate(c.rows, 15).gateViolations.length];
    }, 7);
    const tree = time(() => b.buildCallTreeDetailed(curr.records).nodeCount, 5);
    const tiles = time(() => b.layoutTreemap(curr.records).length, 5);
    const dense = [64, 256].map((f) => {
      const records = b.denseGraph(f);
      const built = time(() => b.buildCallTreeDetailed(records), 3);
      const t = built.value as { nodeCount: number; truncation: { omittedNodes: number; exact: boolean } | null };
      return { functions: f, edges: records.length, ms: built.ms, nodes: t.nodeCount, omitted: t.truncation };
    });
    return { diff, tree, tiles, dense };
  }, kEdges);
  console.log(`diff: ${JSON.stringify(result.diff.value)} (rows, shared edges, violations)`);
  report("diff rows + tally, 65,535 edges (median of 7)", median(result.diff.ms), 150);
  report("diff rows + tally, first run", result.diff.ms[0] as number, null);
  report(`call tree build, 65,535 edges (${result.tree.value} nodes, median)`, median(result.tree.ms), null);
  report(`treemap layout, 65,535 edges (${result.tiles.value} tiles, median)`, median(result.tiles.ms), null);
  for (const d of result.dense) {
    const omitted = d.omitted ? `${d.omitted.exact ? "" : "> "}${d.omitted.omittedNodes} left out` : "complete";
    report(`dense ${d.functions} functions (${d.edges} edges): ${d.nodes} nodes, ${omitted}`, median(d.ms), null);
  }
  expect(errors).toEqual([]);
});

const kRounds = 3;

test("views: first draw and expand / collapse with 65,535 edges", async ({ page, errors }) => {
  const symbols = Buffer.from(treeSymbols(kEdges));
  const baseline = Buffer.from(writeProfBinV5(treeProfile(kEdges, 1)));
  const current = Buffer.from(writeProfBinV5(treeProfile(kEdges, 2, 0.3)));
  const file = (name: string, buffer: Buffer) => ({ name, mimeType: "application/octet-stream", buffer });
  const pick = async (kind: string, name: string, buffer: Buffer, status: RegExp) => {
    await page.locator(`input[data-picker="${kind}"]`).setInputFiles(file(name, buffer));
    await expect(page.getByText(status)).toBeVisible({ timeout: 60_000 });
  };
  const tab = async (name: string) =>
    `nav[aria-label="Analysis views"] button:nth-child(${await page.evaluate(
      (label) =>
        [...document.querySelectorAll('nav[aria-label="Analysis views"] button')].findIndex(
          (b) => b.textContent?.trim() === label,
        ) + 1,
      name,
    )})`;

  const compareFirst: number[] = [];
  const compareAgain: number[] = [];
  const treeFirst: number[] = [];
  const collapse: number[] = [];
  const expand: number[] = [];
  const toggle: number[] = [];
  for (let round = 0; round < kRounds; round++) {
    // A fresh page each round, so every first draw computes its comparison and tree anew.
    await page.goto(`${kOrigin}/`);
    await pick("symbols", "tree.json", symbols, /^Loaded 65535 symbols from tree\.json/);
    await pick("baseline", "base.bin", baseline, /^Loaded baseline base\.bin/);
    await pick("snapshot", "curr.bin", current, /^Loaded curr\.bin/);
    compareFirst.push(await timeToFrame(page, await tab("Compare"), ".compare-verdict"));
    await expect(page.locator(".compare-verdict")).toContainText("REGRESSION GATE");
    await timeToFrame(page, await tab("Metrics"), ".celqor-workspace");
    compareAgain.push(await timeToFrame(page, await tab("Compare"), ".compare-verdict"));
    treeFirst.push(await timeToFrame(page, await tab("Call Tree"), ".treemap-canvas[width]"));
    if (round === 0) {
      const rows = await page.locator(".calltree-grid [role=table]").getAttribute("aria-rowcount");
      console.log(`call tree rows, fully expanded: ${Number(rows) - 1}`);
    }
    for (let i = 0; i < 3; i++) {
      collapse.push(await timeToFrame(page, ".calltree-actions button:nth-child(2)", ".calltree-grid [role=row]"));
      expand.push(await timeToFrame(page, ".calltree-actions button:nth-child(1)", ".calltree-grid [role=row]"));
      toggle.push(await timeToFrame(page, ".calltree-grid .tree-toggle", ".calltree-grid [role=row]"));
    }
  }
  report("comparison view first draw (tab click → frame, median)", median(compareFirst), 300);
  report("comparison view redraw (comparison cached, median)", median(compareAgain), null);
  report("call tree + treemap first draw (tab click → frame, median)", median(treeFirst), 500);
  report("collapse all → frame (median)", median(collapse), 50);
  report("expand all → frame (median)", median(expand), 50);
  report("toggle one node → frame (median)", median(toggle), 50);
  console.log(
    `  first draws: compare ${compareFirst.map((v) => v.toFixed(0)).join(", ")}; tree ${treeFirst.map((v) => v.toFixed(0)).join(", ")}`,
  );
  expect(errors).toEqual([]);
});

test.afterAll(() => {
  console.log("\nfigures:");
  for (const [name, ms, target] of figures)
    console.log(`  ${name}: ${ms.toFixed(1)} ms${target === null ? "" : ` / ${target}`}`);
});
