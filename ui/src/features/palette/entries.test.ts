import { describe, expect, it } from "vitest";

import { defineAction } from "../../core/actions.ts";
import type { ActionGroup } from "../../core/actions.ts";
import { initialState } from "../../core/state.ts";
import { record, snapshot } from "../../model/testing/records.ts";
import { functionEntries, paletteActionSpecs } from "./entries.ts";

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

describe("function entries", () => {
  it.each([
    { fnAddress: 0x08000100, callerSite: 0, functionName: "Main_Loop", id: "fn-134217984-0", lower: "main_loop" },
    {
      fnAddress: 0xfffffff0,
      callerSite: 0x08000105,
      functionName: "0x0800ABCD",
      id: "fn-4294967280-134217989",
      lower: "0x0800abcd",
    },
  ])("an entry for $functionName reads as id $id", ({ fnAddress, callerSite, functionName, id, lower }) => {
    const rec = record({ fnAddress, callerSite, functionName });
    const [entry] = functionEntries(snapshot([rec]));
    expect(entry).toMatchObject({
      kind: "function",
      id,
      group: "Function",
      title: functionName,
      titleLower: lower,
      keywords: null,
      disabledReason: null,
    });
    expect(entry?.record).toBe(rec);
  });

  it("answers the same entries for the same record list", () => {
    const dump = snapshot([record({ fnAddress: 0x100 })]);
    expect(functionEntries(dump)).toBe(functionEntries(dump));
  });
});
