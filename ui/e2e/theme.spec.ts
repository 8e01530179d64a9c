// The theme chosen at start: "light" only when storage says so, "dark" otherwise, including when
// storage cannot be read. The computed colours show the stylesheet's tokens really apply (and that no
// other rule overrides them).
import { expect, kOrigin, seriousAxeFindings, test } from "./serve.ts";

type Setup = { stored: string } | { storage: "throws" } | null;

const kDark = { theme: "dark", body: "rgb(7, 11, 20)", text: "rgb(248, 250, 252)", elevated: "rgb(30, 41, 59)" };
const kLight = { theme: "light", body: "rgb(248, 250, 252)", text: "rgb(15, 23, 42)", elevated: "rgb(241, 245, 249)" };

const cases: [string, Setup, typeof kDark][] = [
  ["nothing stored", null, kDark],
  ["light stored", { stored: "light" }, kLight],
  ["dark stored", { stored: "dark" }, kDark],
  ["an unknown value stored", { stored: "solarized" }, kDark],
  ["a differently cased value stored", { stored: "Light" }, kDark],
  ["storage that refuses access", { storage: "throws" }, kDark],
];

for (const [name, setup, want] of cases) {
  test(`theme at start with ${name}: ${want.theme}`, async ({ page, errors }) => {
    if (setup && "stored" in setup) {
      await page.addInitScript((value) => window.localStorage.setItem("profiler_theme", value), setup.stored);
    } else if (setup) {
      await page.addInitScript(() => {
        Storage.prototype.getItem = () => {
          throw new DOMException("access denied", "SecurityError");
        };
      });
    }
    await page.goto(`${kOrigin}/`);
    await expect(page.locator("html")).toHaveAttribute("data-theme", want.theme);
    const colours = await page.evaluate(() => {
      const body = getComputedStyle(document.body);
      return { body: body.backgroundColor, text: body.color };
    });
    expect(colours).toEqual({ body: want.body, text: want.text });

    // The help tooltip takes the elevated background, strong border and shadow of the theme, on the
    // top layer.
    await page.getByRole("button", { name: "Budgets" }).click();
    await page.getByRole("button", { name: "About SLA" }).focus();
    const style = await page.getByRole("tooltip").evaluate((el) => {
      const s = getComputedStyle(el);
      return {
        position: s.position,
        background: s.backgroundColor,
        fontSize: s.fontSize,
        zIndex: s.zIndex,
        shadow: s.boxShadow,
      };
    });
    expect(style).toMatchObject({ position: "fixed", background: want.elevated, fontSize: "12px", zIndex: "100" });
    expect(style.shadow).not.toBe("none");
    expect(errors).toEqual([]);
  });
}

// Colours that carry a fixed meaning do not follow the theme: the lane kinds of the timeline, the
// pressed display unit and the gate's verdict read the same in both, with contrast axe accepts.
for (const theme of ["dark", "light"]) {
  test(`fixed colours in the ${theme} theme`, async ({ page, errors }) => {
    await page.addInitScript((t) => window.localStorage.setItem("profiler_theme", t), theme);
    await page.goto(`${kOrigin}/`);
    await page.getByRole("button", { name: "Load Demo Data" }).click();
    const views = page.getByRole("navigation", { name: "Analysis views" });
    const colour = (selector: string) =>
      page
        .locator(selector)
        .first()
        .evaluate((el) => {
          const s = getComputedStyle(el);
          return { color: s.color, background: s.backgroundColor };
        });

    const pressed = page.getByRole("group", { name: "Timing display units" }).getByRole("button", { pressed: true });
    expect(await pressed.evaluate((el) => getComputedStyle(el).backgroundColor)).toBe("rgb(3, 105, 161)");
    await pressed.hover();
    expect(await pressed.evaluate((el) => getComputedStyle(el).backgroundColor)).toBe("rgb(3, 105, 161)");

    await views.getByRole("button", { name: "Timeline" }).click();
    await expect(page.locator(".lane-badge").first()).toBeVisible();
    for (const [kind, text, tint] of [
      ["task", "rgb(56, 189, 248)", "rgb(23, 49, 70)"],
      ["isr", "rgb(249, 115, 22)", "rgb(52, 38, 36)"],
      ["sync", "rgb(234, 179, 8)", "rgb(49, 47, 34)"],
    ] as const) {
      expect(await colour(`.lane-badge.badge-${kind}`), kind).toEqual({ color: text, background: tint });
    }
    expect(await seriousAxeFindings(page, ".tl-captions")).toEqual([]);

    await views.getByRole("button", { name: "Compare", exact: true }).click();
    // The demo's current run regresses against its baseline: the gate fails.
    await expect(page.locator(".compare-verdict")).toHaveClass(/gate-failed/);
    expect(await colour(".compare-verdict")).toEqual({ color: "rgb(253, 164, 175)", background: "rgb(47, 29, 49)" });
    expect(await seriousAxeFindings(page, ".compare-verdict")).toEqual([]);
    expect(errors).toEqual([]);
  });
}
