// Both themes must define the same tokens: a variable missing from the light theme would silently
// keep its dark value there.
import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";

const css = readFileSync(new URL("./theme.css", import.meta.url), "utf8");

function block(selector: string): string {
  const start = css.indexOf(selector + " {");
  if (start < 0) throw new Error(`no block ${selector}`);
  return css.slice(start, css.indexOf("}", start));
}

function variables(text: string): Map<string, string> {
  return new Map(
    [...text.matchAll(/(--[a-z0-9-]+):\s*([^;]+);/g)].map((m) => [m[1] as string, (m[2] as string).trim()]),
  );
}

describe("theme tokens", () => {
  const dark = variables(block(":root"));
  const light = variables(block(':root[data-theme="light"]'));

  it("the light theme overrides every colour token of the dark one", () => {
    const colours = [...dark.keys()].filter((k) => !k.startsWith("--font-") && !k.startsWith("--layer-"));
    expect(colours.filter((k) => !light.has(k))).toEqual([]);
    expect([...light.keys()].filter((k) => !dark.has(k))).toEqual([]);
  });

  it.each([
    ["--bg-root", "#070b14", "#f8fafc"],
    ["--accent-blue", "#38bdf8", "#0369a1"],
    ["--accent-rose", "#fb7185", "#be123c"],
    ["--text-secondary", "#94a3b8", "#475569"],
  ])("%s", (name, darkValue, lightValue) => {
    expect(dark.get(name)).toBe(darkValue);
    expect(light.get(name)).toBe(lightValue);
  });

  it("every variable used is defined", () => {
    const used = new Set([...css.matchAll(/var\((--[a-z0-9-]+)\)/g)].map((m) => m[1] as string));
    expect([...used].filter((name) => !dark.has(name))).toEqual([]);
  });
});
