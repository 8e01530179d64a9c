// The theme chosen at start: "light" only when storage says so, "dark" otherwise, including when
// storage cannot be read. The computed colours show the stylesheet's tokens really apply (and that no
// other rule overrides them).
import { expect, kOrigin, test } from "./serve.ts";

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
