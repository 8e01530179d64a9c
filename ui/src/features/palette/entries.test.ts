import { describe, expect, it } from "vitest";

import { defineAction } from "../../core/actions.ts";
import type { ActionGroup } from "../../core/actions.ts";
import { initialState } from "../../core/state.ts";
import { paletteActionSpecs } from "./entries.ts";

function spec(id: string, group: ActionGroup, paletteRank?: number, visible = true) {
  return defineAction({
    id,
    group,
    title: () => id,
    ...(paletteRank === undefined ? {} : { paletteRank }),
    visible: () => visible,
    disabledReason: () => null,
    run: () => undefined,
  });
}

describe("palette order", () => {
  it("lists ranked, visible actions by group, then rank, then table order", () => {
    const specs = [
      spec("export-b", "Export", 1),
      spec("view-second", "View", 2),
      spec("bar-only", "Action"),
      spec("action-late", "Action", 9),
      spec("view-first", "View", 0),
      spec("hidden", "Action", 1, false),
      spec("action-early", "Action", 1),
      spec("export-a", "Export", 0),
      spec("view-tie", "View", 2),
    ];
    expect(paletteActionSpecs(specs, initialState()).map((s) => s.id)).toEqual([
      "action-early",
      "action-late",
      "view-first",
      "view-second",
      "view-tie",
      "export-a",
      "export-b",
    ]);
  });
});
