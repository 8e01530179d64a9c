import { describe, expect, it } from "vitest";

import { wrappedFocus } from "./focus_trap.ts";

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
