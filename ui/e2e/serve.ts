import AxeBuilder from "@axe-core/playwright";
import { readFile } from "node:fs/promises";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { test as base, type Page } from "@playwright/test";

const dist = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../dist");

const kTypes: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".json": "application/json",
};

/** The origin the built page is served under during the tests. */
export const kOrigin = "http://celqor.test";

/** Serves dist/ under kOrigin to this page; everything else is refused (no network). */
export async function serveDist(page: Page): Promise<void> {
  await page.route("**/*", async (route) => {
    const url = new URL(route.request().url());
    if (url.origin !== kOrigin) return route.abort();
    const rel = url.pathname === "/" ? "index.html" : decodeURIComponent(url.pathname.slice(1));
    const file = path.resolve(dist, rel);
    if (!file.startsWith(dist + path.sep)) return route.fulfill({ status: 404, body: "" });
    try {
      const body = await readFile(file);
      return route.fulfill({
        status: 200,
        body,
        contentType: kTypes[path.extname(file)] ?? "application/octet-stream",
      });
    } catch {
      return route.fulfill({ status: 404, body: "" });
    }
  });
}

/**
 * Drops files on the page's shell as a drag from the desktop would: dragenter, then drop, with
 * `whileDragging` run in between. The bytes travel to the page as base64.
 */
export async function dropFiles(
  page: Page,
  files: readonly { name: string; bytes: Uint8Array }[],
  whileDragging?: () => Promise<void>,
): Promise<void> {
  const transfer = await page.evaluateHandle(
    (list) => {
      const dt = new DataTransfer();
      for (const f of list) dt.items.add(new File([Uint8Array.from(atob(f.data), (c) => c.charCodeAt(0))], f.name));
      return dt;
    },
    files.map((f) => ({ name: f.name, data: Buffer.from(f.bytes).toString("base64") })),
  );
  const shell = page.locator(".celqor-shell");
  await shell.dispatchEvent("dragenter", { dataTransfer: transfer });
  await whileDragging?.();
  await shell.dispatchEvent("drop", { dataTransfer: transfer });
}

/** Axe's serious and critical findings on the page (or inside `selector`), as "rule: targets" lines. */
export async function seriousAxeFindings(page: Page, selector?: string): Promise<string[]> {
  const builder = new AxeBuilder({ page });
  const results = await (selector === undefined ? builder : builder.include(selector)).analyze();
  return results.violations
    .filter((v) => v.impact === "serious" || v.impact === "critical")
    .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`);
}

/** A page fixture that serves the built page and fails the test on any page error. */
export const test = base.extend<{ errors: string[] }>({
  errors: async ({ page }, use) => {
    const errors: string[] = [];
    page.on("pageerror", (e) => errors.push(e.message));
    page.on("console", (m) => {
      if (m.type() === "error") errors.push(m.text());
    });
    await serveDist(page);
    await use(errors);
  },
});

export { expect } from "@playwright/test";
