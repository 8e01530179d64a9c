import { createHash } from "node:crypto";

import { describe, expect, it } from "vitest";

import { fixture } from "../model/formats/static_wcet/fixture_text.ts";
import { importStaticInputs } from "./static_wcet.ts";
import { fileOf, testContext } from "./test_support.ts";

const csv = fixture("motor.wcet.csv");
const sidecar = fixture("motor.analysis.json");

describe("importStaticInputs", () => {
  it("loads a CSV with its digest and a sidecar, and switches to the view", async () => {
    const ctx = testContext();
    expect(await importStaticInputs(ctx, [fileOf("motor.wcet.csv", csv), fileOf("motor.analysis.json", sidecar)])).toBe(
      true,
    );
    const s = ctx.state();
    expect(s.view.active).toBe("wcet");
    expect(s.imports.pending).toBeNull();
    expect(s.staticWcet.input).toMatchObject({
      kind: "csv",
      name: "motor.wcet.csv",
      csvSha256: createHash("sha256").update(csv).digest("hex"),
    });
    expect(s.staticWcet.sidecar?.name).toBe("motor.analysis.json");
    expect(s.feedback.status).toMatch(/^Loaded analysis sidecar motor\.analysis\.json/);
  });

  it("keeps the loaded results when a file is refused, and stops there", async () => {
    const ctx = testContext();
    await importStaticInputs(ctx, [fileOf("motor.wcet.csv", csv)]);
    const before = ctx.state().staticWcet;
    expect(
      await importStaticInputs(ctx, [
        fileOf("bad.csv", "function,max_cycles\nf,1.5\n"),
        fileOf("motor.analysis.json", sidecar),
      ]),
    ).toBe(false);
    const s = ctx.state();
    expect(s.staticWcet).toBe(before);
    expect(s.feedback.error).toEqual({
      title: "Static analysis import failed",
      detail: "Invalid WCET estimate on CSV row 2.",
      guidance: "Choose a supported CSV, scenario report or analysis sidecar. Previous results are retained.",
    });
    expect(s.feedback.status).toBe("Static analysis import failed: Invalid WCET estimate on CSV row 2.");
  });

  it("reads a scenario report without a digest and empties a typed clock", async () => {
    const ctx = testContext();
    ctx.store.setState((s) => ({ ...s, staticWcet: { ...s.staticWcet, clockText: "16000000" } }));
    await importStaticInputs(ctx, [fileOf("results.csv", fixture("results.csv"))]);
    expect(ctx.state().staticWcet).toMatchObject({
      input: { kind: "scenario", selection: { context: 0, variant: "" } },
      clockText: "",
    });
  });
});
