// The inline concept help in a real browser: opening, the delayed close on pointer leave, Escape,
// blur, resize, scrolling and the window-edge placement. With the demo loaded the metrics table's
// header holds two triggers: "WCET" in its middle and "SLA" at its right end.
import type { Page } from "@playwright/test";

import { CONCEPT_TEXTS } from "../src/model/text/concept_help.ts";
import { expect, kOrigin, test } from "./serve.ts";

const trigger = (page: Page, label: string) => page.getByRole("button", { name: `About ${label}` });
const tooltip = (page: Page) => page.getByRole("tooltip");

/** Opens the page with the demo in the metrics view, whose table header carries both triggers. */
async function showTriggers(page: Page): Promise<void> {
  await page.goto(`${kOrigin}/`);
  await page.getByRole("button", { name: "Load Demo Data" }).click();
  await expect(trigger(page, "WCET")).toBeVisible();
}

/** Counts the events of one type that reach the document (i.e. were not stopped on the way). */
async function countAtDocument(page: Page, type: "click" | "keydown"): Promise<() => Promise<number>> {
  await page.evaluate((t) => {
    const w = window as unknown as { __seen: Record<string, number> };
    w.__seen = w.__seen ?? {};
    w.__seen[t] = 0;
    document.addEventListener(t, () => {
      w.__seen[t] = (w.__seen[t] ?? 0) + 1;
    });
  }, type);
  return () => page.evaluate((t) => (window as unknown as { __seen: Record<string, number> }).__seen[t] ?? 0, type);
}

test.describe("opening", () => {
  const openers: [string, (page: Page) => Promise<void>][] = [
    ["pointer entering the wrapper", (page) => trigger(page, "SLA").hover()],
    ["keyboard focus", (page) => trigger(page, "SLA").focus()],
    // A bare click event: no pointer movement and no focus, so only the click handler can open it.
    ["a click alone", (page) => trigger(page, "SLA").dispatchEvent("click")],
  ];
  for (const [name, open] of openers) {
    test(`opens on ${name}, described by a tooltip at the end of body`, async ({ page, errors }) => {
      await showTriggers(page);
      const button = trigger(page, "SLA");
      await expect(button).toHaveAttribute("aria-expanded", "false");
      expect(await button.getAttribute("aria-describedby")).toBeNull();
      await expect(tooltip(page)).toHaveCount(0);

      await open(page);
      await expect(tooltip(page)).toBeVisible();
      await expect(tooltip(page)).toHaveText(CONCEPT_TEXTS.sla);
      await expect(button).toHaveAttribute("aria-expanded", "true");
      const id = await tooltip(page).getAttribute("id");
      expect(id).toBeTruthy();
      await expect(button).toHaveAttribute("aria-describedby", id as string);
      // Placed in body itself, after the root, so no container of the trigger can clip it.
      expect(await page.evaluate(() => document.body.lastElementChild?.getAttribute("role"))).toBe("tooltip");
      expect(errors).toEqual([]);
    });
  }

  test("a click on the trigger goes no further than the trigger", async ({ page, errors }) => {
    await showTriggers(page);
    const clicks = await countAtDocument(page, "click");
    await page.getByLabel("Current snapshot").click();
    expect(await clicks()).toBe(1); // the listener does see ordinary clicks
    await trigger(page, "SLA").click();
    await expect(tooltip(page)).toBeVisible();
    await tooltip(page).click();
    expect(await clicks()).toBe(1);
    expect(errors).toEqual([]);
  });

  test("each trigger has its own tooltip id and text; the icon is 14 px", async ({ page, errors }) => {
    await showTriggers(page);
    const ids: string[] = [];
    for (const [label, text] of [
      ["SLA", CONCEPT_TEXTS.sla],
      ["WCET", CONCEPT_TEXTS.wcet],
    ] as const) {
      const button = trigger(page, label);
      await expect(button.locator("svg")).toHaveAttribute("width", "14");
      await button.focus();
      await expect(tooltip(page)).toHaveText(text);
      ids.push((await tooltip(page).getAttribute("id")) as string);
    }
    // Focus moved from SLA to WCET: the first one closed on blur, so one tooltip is left.
    await expect(tooltip(page)).toHaveCount(1);
    await expect(trigger(page, "SLA")).toHaveAttribute("aria-expanded", "false");
    expect(new Set(ids).size).toBe(2);
    expect(errors).toEqual([]);
  });
});

test.describe("closing after the pointer leaves", () => {
  // Each path is a list of pointer moves ("trigger", "tooltip", "away": a blank spot of the page)
  // and clock advances in ms; the clock is paused otherwise, so only the close delay can close it.
  type Step = "trigger" | "tooltip" | "away" | number;
  const paths: [string, Step[], boolean][] = [
    ["left the wrapper 119 ms ago: still open", ["trigger", "away", 119], true],
    ["left the wrapper 120 ms ago: closed", ["trigger", "away", 120], false],
    ["back on the wrapper within the delay: stays open", ["trigger", "away", 100, "trigger", 1000], true],
    ["moved onto the tooltip: stays open", ["trigger", "tooltip", 1000], true],
    ["left the tooltip 119 ms ago: still open", ["trigger", "tooltip", "away", 119], true],
    ["left the tooltip 120 ms ago: closed", ["trigger", "tooltip", "away", 120], false],
    ["back from the tooltip onto the trigger: stays open", ["trigger", "tooltip", "trigger", 1000], true],
    ["back on the tooltip within the delay: stays open", ["trigger", "tooltip", "away", 100, "tooltip", 1000], true],
  ];
  for (const [name, steps, open] of paths) {
    test(name, async ({ page, errors }) => {
      await page.clock.install({ time: new Date("2026-01-01T00:00:00Z") });
      await showTriggers(page);
      await page.clock.pauseAt(new Date("2026-01-01T01:00:00Z"));
      for (const step of steps) {
        if (typeof step === "number") {
          await page.clock.runFor(step);
        } else if (step === "away") {
          await page.mouse.move(5, 500);
        } else {
          const box = await (step === "trigger" ? trigger(page, "SLA") : tooltip(page)).boundingBox();
          if (!box) throw new Error(`no ${step} on the page`);
          await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
          await expect(tooltip(page)).toBeVisible();
        }
      }
      if (open) await expect(tooltip(page)).toBeVisible();
      else await expect(tooltip(page)).toHaveCount(0);
      expect(errors).toEqual([]);
    });
  }

  test("a pending close does not survive a close and reopen by focus", async ({ page, errors }) => {
    await page.clock.install({ time: new Date("2026-01-01T00:00:00Z") });
    await showTriggers(page);
    await page.clock.pauseAt(new Date("2026-01-01T01:00:00Z"));
    await trigger(page, "SLA").hover();
    await page.mouse.move(5, 500);
    await trigger(page, "SLA").focus(); // opening again cancels the close begun by the leave
    await page.clock.runFor(1000);
    await expect(tooltip(page)).toBeVisible();
    expect(errors).toEqual([]);
  });
});

test.describe("closing at once", () => {
  test("Escape elsewhere closes and travels on", async ({ page, errors }) => {
    await showTriggers(page);
    const keys = await countAtDocument(page, "keydown");
    await trigger(page, "SLA").hover();
    await expect(tooltip(page)).toBeVisible();
    await page.keyboard.press("Escape"); // focus is on the body
    await expect(tooltip(page)).toHaveCount(0);
    expect(await keys()).toBe(1);
    expect(errors).toEqual([]);
  });

  test("Escape on the open trigger closes and goes no further; once closed it travels on", async ({ page, errors }) => {
    await showTriggers(page);
    const keys = await countAtDocument(page, "keydown");
    const button = trigger(page, "SLA");
    await button.focus();
    await expect(tooltip(page)).toBeVisible();
    await page.keyboard.press("Escape");
    await expect(tooltip(page)).toHaveCount(0);
    await expect(button).toBeFocused();
    await expect(button).toHaveAttribute("aria-expanded", "false");
    expect(await keys()).toBe(0);
    // Closed now: a second Escape is for whatever surrounds the trigger (a dialog, say).
    await page.keyboard.press("Escape");
    expect(await keys()).toBe(1);
    expect(errors).toEqual([]);
  });

  test("losing focus closes without waiting for the delay", async ({ page, errors }) => {
    await page.clock.install({ time: new Date("2026-01-01T00:00:00Z") });
    await showTriggers(page);
    await page.clock.pauseAt(new Date("2026-01-01T01:00:00Z"));
    await trigger(page, "SLA").focus();
    await expect(tooltip(page)).toBeVisible();
    await trigger(page, "SLA").blur();
    await expect(tooltip(page)).toHaveCount(0);
    expect(errors).toEqual([]);
  });

  test("resizing the window closes", async ({ page, errors }) => {
    await showTriggers(page);
    await trigger(page, "SLA").focus();
    await expect(tooltip(page)).toBeVisible();
    await page.setViewportSize({ width: 1200, height: 800 });
    await expect(tooltip(page)).toHaveCount(0);
    expect(errors).toEqual([]);
  });
});

test.describe("placement", () => {
  // Scrolls of inner boxes do not bubble: only a capture-phase listener sees the second case.
  const scrollers: [string, string, string][] = [
    ["the window scrolls", ".celqor-shell { min-height: 3000px; }", "window.scrollTo(0, 40)"],
    [
      "an inner box scrolls",
      "html, body { height: 100%; overflow: hidden; } #root { height: 100%; overflow: auto; } .celqor-shell { min-height: 3000px; }",
      "document.getElementById('root').scrollTop = 40",
    ],
  ];
  for (const [name, css, scroll] of scrollers) {
    test(`follows the trigger when ${name}`, async ({ page, errors }) => {
      await showTriggers(page);
      await page.addStyleTag({ content: css });
      await trigger(page, "SLA").focus();
      await expect(tooltip(page)).toBeVisible();
      const before = await trigger(page, "SLA").boundingBox();
      await page.evaluate(scroll);
      await expect.poll(async () => (await trigger(page, "SLA").boundingBox())?.y).toBe((before?.y ?? 0) - 40);
      const after = await trigger(page, "SLA").boundingBox();
      await expect
        .poll(async () => (await tooltip(page).boundingBox())?.y)
        .toBeCloseTo((after?.y ?? 0) + (after?.height ?? 0) + 4, 1);
      expect(errors).toEqual([]);
    });
  }

  // Window widths with both triggers; at 260 px both sit within the tooltip's width of the right edge.
  const cases: [string, number, string][] = [
    ["narrow window, trigger in the middle", 260, "WCET"],
    ["narrow window, trigger at the right end", 260, "SLA"],
    ["wide window, trigger in the middle", 1480, "WCET"],
    ["wide window, trigger at the right end", 1480, "SLA"],
  ];
  for (const [name, width, label] of cases) {
    test(`${name}: below the trigger and at least 8 px inside`, async ({ page, errors }) => {
      await page.setViewportSize({ width, height: 700 });
      await showTriggers(page);
      const button = trigger(page, label);
      await button.focus();
      const box = await tooltip(page).boundingBox();
      const anchor = await button.boundingBox();
      if (!box || !anchor) throw new Error("tooltip or trigger not laid out");
      expect(box.width).toBeCloseTo(Math.min(320, 0.75 * width), 1);
      expect(box.x).toBeGreaterThanOrEqual(8);
      expect(box.x + box.width).toBeLessThanOrEqual(width - 8 + 0.01);
      expect(box.y).toBeCloseTo(anchor.y + anchor.height + 4, 1);
      // Where it fits it starts at the trigger's left edge.
      if (anchor.x + box.width <= width - 8) expect(box.x).toBeCloseTo(anchor.x, 1);
      else expect(box.x + box.width).toBeCloseTo(width - 8, 1);
      expect(errors).toEqual([]);
    });
  }
});
