import { expect, kOrigin, test } from "./serve.ts";

test("the built page mounts into #root with the shell and the welcome card", async ({ page, errors }) => {
  await page.goto(`${kOrigin}/`);
  await expect(page.locator("#root .brand-product")).toHaveText("CELQOR");
  await expect(page).toHaveTitle("Celqor — Real-Time Embedded Observability & WCET Analyzer");
  await expect(page.getByRole("heading", { name: "Ready for Telemetry" })).toBeVisible();
  expect(errors).toEqual([]);
});

test("index.html loads exactly one module script and one stylesheet, both cross-origin", async ({ page, errors }) => {
  await page.goto(`${kOrigin}/`);
  const head = await page.evaluate(() => ({
    lang: document.documentElement.lang,
    charset: document.characterSet,
    viewport: document.querySelector('meta[name="viewport"]')?.getAttribute("content"),
    scripts: [...document.querySelectorAll("script")].map((s) => ({
      type: s.type,
      crossOrigin: s.hasAttribute("crossorigin"),
      src: new URL(s.src).pathname,
    })),
    styles: [...document.querySelectorAll('link[rel="stylesheet"]')].map((l) => ({
      crossOrigin: l.hasAttribute("crossorigin"),
      href: new URL((l as HTMLLinkElement).href).pathname,
    })),
  }));
  expect(head.lang).toBe("en");
  expect(head.charset).toBe("UTF-8");
  expect(head.viewport).toBe("width=device-width, initial-scale=1.0");
  expect(head.scripts).toHaveLength(1);
  expect(head.scripts[0]).toMatchObject({ type: "module", crossOrigin: true });
  expect(head.scripts[0]?.src).toMatch(/^\/assets\/index-[\w-]+\.js$/);
  expect(head.styles).toHaveLength(1);
  expect(head.styles[0]?.crossOrigin).toBe(true);
  expect(head.styles[0]?.href).toMatch(/^\/assets\/index-[\w-]+\.css$/);
  expect(errors).toEqual([]);
});

test("with a host bridge on the window the page knows it runs in the desktop shell", async ({ page, errors }) => {
  await page.addInitScript(() => {
    window.__CELQOR__ = {
      invoke: () => Promise.resolve(null),
      channel: (onmessage) => ({ id: 1, onmessage: onmessage ?? null }),
      ready: Promise.resolve(),
    };
  });
  await page.goto(`${kOrigin}/`);
  // Inside the shell the Open menu offers watching files on disk.
  await page.getByRole("button", { name: "Open", exact: true }).click();
  await expect(page.getByRole("button", { name: "Watch snapshot on disk…" })).toBeVisible();
  expect(errors).toEqual([]);
});
