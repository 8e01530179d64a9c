import { describe, expect, it } from "vitest";

import { holdsFocus, wrappedFocus } from "./focus_trap.ts";

describe("wrappedFocus", () => {
  const items = ["close", "radio", "name", "export"];
  it.each([
    { name: "Tab on the last goes to the first", active: "export", shift: false, want: "close" },
    { name: "Shift+Tab on the first goes to the last", active: "close", shift: true, want: "export" },
    { name: "Tab inside is left to the browser", active: "radio", shift: false, want: null },
    { name: "Shift+Tab inside is left to the browser", active: "export", shift: true, want: null },
    { name: "focus outside the items is left alone", active: "page", shift: false, want: null },
  ])("$name", ({ active, shift, want }) => {
    expect(wrappedFocus(items, active, shift)).toBe(want);
  });

  it.each([
    { name: "a single stop keeps Tab", shift: false },
    { name: "a single stop keeps Shift+Tab", shift: true },
  ])("$name on it", ({ shift }) => {
    expect(wrappedFocus(["search"], "search", shift)).toBe("search");
  });

  it("does nothing without stops", () => {
    expect(wrappedFocus([], "page", false)).toBeNull();
  });
});

describe("holdsFocus", () => {
  const drawer = { contains: (node: string | null) => node === "close" || node === "editor" };
  it.each([
    { name: "the focus inside the panel comes back", panel: drawer, active: "editor", want: true },
    { name: "the focus on the page body comes back", panel: drawer, active: "body", want: true },
    { name: "no focused element: it comes back", panel: drawer, active: null, want: true },
    { name: "a panel already gone: it comes back", panel: null, active: "search", want: true },
    { name: "the focus the user put elsewhere stays", panel: drawer, active: "search", want: false },
  ])("$name", ({ panel, active, want }) => {
    expect(holdsFocus(panel, active, "body")).toBe(want);
  });
});
