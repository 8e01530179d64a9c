// The theme chosen at start: "light" only when storage says so, "dark" otherwise, including when
// storage cannot be read. The computed colours show the stylesheet's tokens really apply (and that no
// other rule overrides them).
import AxeBuilder from "@axe-core/playwright";
import type { Page } from "@playwright/test";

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

// Colours with a fixed meaning. The pressed display unit is the same in both themes. The lane kinds
// of the timeline and the gate's verdict keep their translucent tints and borders in both themes, so
// the backdrop shows through; the light theme darkens only their texts, which axe must measure (not
// leave undecided) at 4.5:1 or more against the tint over the backdrop.
type Look = { color: string; background: string; border: string };
const kLaneTints = {
  task: { background: "rgba(56, 189, 248, 0.15)", border: "rgba(56, 189, 248, 0.35)" },
  isr: { background: "rgba(249, 115, 22, 0.15)", border: "rgba(249, 115, 22, 0.35)" },
  sync: { background: "rgba(234, 179, 8, 0.15)", border: "rgba(234, 179, 8, 0.35)" },
  sleep: { background: "rgba(100, 116, 139, 0.2)", border: "rgba(100, 116, 139, 0.4)" },
};
const kGateTints = {
  passed: { background: "rgba(16, 185, 129, 0.12)", border: "rgba(16, 185, 129, 0.35)" },
  failed: { background: "rgba(244, 63, 94, 0.14)", border: "rgba(244, 63, 94, 0.4)" },
};
const kTexts = {
  dark: {
    task: "rgb(56, 189, 248)",
    isr: "rgb(249, 115, 22)",
    sync: "rgb(234, 179, 8)",
    sleep: "rgb(148, 163, 184)",
    passed: "rgb(110, 231, 183)",
    failed: "rgb(253, 164, 175)",
  },
  light: {
    task: "rgb(7, 89, 133)",
    isr: "rgb(154, 52, 18)",
    sync: "rgb(133, 77, 14)",
    sleep: "rgb(71, 85, 105)",
    passed: "rgb(4, 120, 87)",
    failed: "rgb(190, 18, 60)",
  },
};

/** Axe's colour-contrast verdicts inside `selector`: findings and undecided nodes, and how many passed. */
async function contrast(page: Page, selector: string): Promise<{ failed: string[]; passed: number }> {
  const results = await new AxeBuilder({ page }).withRules(["color-contrast"]).include(selector).analyze();
  const targets = (rules: typeof results.violations) =>
    rules.flatMap((r) => r.nodes.map((n) => `${r.id}: ${n.target.join(" ")}: ${n.failureSummary ?? ""}`));
  return {
    failed: [...targets(results.violations), ...targets(results.incomplete)],
    passed: results.passes.reduce((sum, r) => sum + r.nodes.length, 0),
  };
}

for (const theme of ["dark", "light"] as const) {
  test(`colours with a fixed meaning in the ${theme} theme`, async ({ page, errors }) => {
    await page.addInitScript((t) => window.localStorage.setItem("profiler_theme", t), theme);
    await page.goto(`${kOrigin}/`);
    await page.getByRole("button", { name: "Load Demo Data" }).click();
    const views = page.getByRole("navigation", { name: "Analysis views" });
    const look = (selector: string): Promise<Look> =>
      page
        .locator(selector)
        .first()
        .evaluate((el) => {
          const s = getComputedStyle(el);
          return { color: s.color, background: s.backgroundColor, border: s.borderTopColor };
        });

    const pressed = page.getByRole("group", { name: "Timing display units" }).getByRole("button", { pressed: true });
    expect(await pressed.evaluate((el) => getComputedStyle(el).backgroundColor)).toBe("rgb(3, 105, 161)");
    await pressed.hover();
    expect(await pressed.evaluate((el) => getComputedStyle(el).backgroundColor)).toBe("rgb(3, 105, 161)");

    await views.getByRole("button", { name: "Timeline" }).click();
    await expect(page.locator(".lane-badge").first()).toBeVisible();
    for (const [kind, tint] of Object.entries(kLaneTints) as [keyof typeof kLaneTints, Look][]) {
      expect(await look(`.lane-badge.badge-${kind}`), kind).toEqual({ ...tint, color: kTexts[theme][kind] });
    }
    const badges = page.locator(".lane-badge");
    expect(await contrast(page, ".lane-badge")).toEqual({ failed: [], passed: await badges.count() });
    expect(await seriousAxeFindings(page, ".tl-captions")).toEqual([]);
    // A hovered caption has its own backdrop.
    await page.locator(".tl-caption").first().hover();
    await expect(page.locator(".tl-caption").first()).toHaveClass(/is-hovered/);
    expect(await contrast(page, ".tl-caption.is-hovered .lane-badge")).toEqual({ failed: [], passed: 1 });

    await views.getByRole("button", { name: "Compare", exact: true }).click();
    // The demo's current run regresses against its baseline: the gate fails at 15 % and passes at 200 %.
    const verdict = page.locator(".compare-verdict");
    for (const [outcome, threshold] of [
      ["failed", "15"],
      ["passed", "200"],
    ] as const) {
      await page.locator("#comparison-threshold").fill(threshold);
      await expect(verdict).toHaveClass(new RegExp(`gate-${outcome}`));
      expect(await look(".compare-verdict"), outcome).toEqual({
        ...kGateTints[outcome],
        color: kTexts[theme][outcome],
      });
      const measured = await contrast(page, ".compare-verdict");
      expect(measured.failed, outcome).toEqual([]);
      expect(measured.passed, outcome).toBeGreaterThan(0);
      expect(await seriousAxeFindings(page, ".compare-verdict"), outcome).toEqual([]);
    }
    expect(errors).toEqual([]);
  });
}
