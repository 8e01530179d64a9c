import { describe, expect, it } from "vitest";

import { rowWindow } from "./row_window.ts";

describe("rowWindow", () => {
  // 100 rows of 10 px unless a case says otherwise; overscan 2.
  it.each([
    { what: "the top of the list", top: 0, height: 25, first: 0, last: 4, padTop: 0, padBottom: 950 },
    { what: "a view ending on a row boundary", top: 0, height: 30, first: 0, last: 4, padTop: 0, padBottom: 950 },
    { what: "a row cut at the top", top: 55, height: 20, first: 3, last: 9, padTop: 30, padBottom: 900 },
    { what: "the end of the list", top: 980, height: 50, first: 96, last: 99, padTop: 960, padBottom: 0 },
    {
      what: "an offset past the end (rows removed)",
      top: 5000,
      height: 30,
      first: 97,
      last: 99,
      padTop: 970,
      padBottom: 0,
    },
    { what: "a negative offset (elastic scroll)", top: -40, height: 10, first: 0, last: 2, padTop: 0, padBottom: 970 },
    { what: "a view not laid out yet", top: 0, height: 0, first: 0, last: 2, padTop: 0, padBottom: 970 },
  ])("$what", ({ top, height, first, last, padTop, padBottom }) => {
    const got = rowWindow(100, 10, top, height, 2);
    expect([got.indices[0], got.indices.at(-1), got.indices.length]).toEqual([first, last, last - first + 1]);
    expect(got.padTop + got.indices.length * 10 + got.padBottom).toBe(1000);
    expect([got.padTop, got.padBottom]).toEqual([padTop, padBottom]);
  });

  it("answers no rows for an empty list", () => {
    expect(rowWindow(0, 10, 0, 500, 8)).toEqual({ indices: [], padTop: 0, padBottom: 0 });
  });

  it("covers a list shorter than the view whole", () => {
    const got = rowWindow(3, 34, 0, 800, 8);
    expect(got).toEqual({ indices: [0, 1, 2], padTop: 0, padBottom: 0 });
  });
});
