import { describe, expect, it } from "vitest";

import { registerAllActions } from "../../app/actions.ts";
import { allActions } from "../../core/actions.ts";
import { kPaletteOrder } from "./entries.ts";

describe("palette order", () => {
  it("names only registered actions, so every listed action takes its place", () => {
    registerAllActions(true);
    const registered = new Set(allActions().map((spec) => spec.id));
    expect(kPaletteOrder.filter((id) => !registered.has(id))).toEqual([]);
  });
});
