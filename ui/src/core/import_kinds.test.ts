import { describe, expect, it } from "vitest";

import { dropRoute } from "./import_kinds.ts";

describe("dropRoute", () => {
  it.each([
    ["a snapshot", "cap.bin", { kind: "snapshot", entry: "Snapshot" }],
    ["a snapshot in capitals", "CAP.DUMP", { kind: "snapshot", entry: "Snapshot" }],
    ["a stream", "t.stfr", { kind: "timeline", entry: "Stream" }],
    ["an ELF", "fw.elf", { kind: "symbols", entry: "Symbols" }],
    ["JSON symbols", "names.json", { kind: "symbols", entry: "Symbols" }],
    ["a static sidecar, not symbols", "fw.analysis.json", { kind: "static", entry: "Static estimates" }],
    ["a WCET CSV", "wcet.csv", { kind: "static", entry: "Static estimates" }],
    ["a workspace", "lab.profproj", { kind: "workspace", entry: "Workspace" }],
    ["an unknown ending", "notes.pdf", null],
    ["an ending without its dot", "capbin", null],
  ])("routes %s (%s)", (_, name, want) => {
    expect(dropRoute(name)).toEqual(want);
  });
});
