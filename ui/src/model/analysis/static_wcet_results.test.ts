import { createHash } from "node:crypto";

import { describe, expect, it } from "vitest";

import { fixture } from "../formats/static_wcet/fixture_text.ts";
import {
  applyStaticImport,
  deriveStaticWcet,
  initialStaticWcetState,
  readStaticFile,
  selectScenario,
  staticImportStatus,
} from "./static_wcet_results.ts";
import type { StaticImport, StaticWcetContext, StaticWcetState } from "./static_wcet_results.ts";
import { record } from "../testing/records.ts";

const csvText = fixture("motor.wcet.csv");
const csvHash = createHash("sha256").update(csvText).digest("hex");
const elfHash = "a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90";

function read(name: string, text: string, hash: string | null = csvHash): StaticImport {
  const r = readStaticFile(name, text, hash);
  if (!r.ok) throw new Error(r.error);
  return r.value;
}

const context: StaticWcetContext = {
  records: [record({ fn: "FOC_ControlLoop", maxCycles: 1540 }), record({ fn: "PID_ComputeTorque", maxCycles: 490 })],
  measuredClockHz: 64_000_000,
  elf: { name: "motor.elf", checksum: 1, sha256: elfHash, dwarfHandle: null, hasDwarf: false, architecture: null },
};

describe("readStaticFile routing", () => {
  it.each([
    { name: "MOTOR.Analysis.JSON", text: fixture("motor.analysis.json"), kind: "sidecar" },
    { name: "results.csv", text: fixture("results.csv"), kind: "scenario" },
    { name: "motor.csv", text: csvText, kind: "csv" },
  ])("$name is a $kind", ({ name, text, kind }) => {
    expect(read(name, text).kind).toBe(kind);
  });

  it("passes the reader's refusal on", () => {
    expect(readStaticFile("x.analysis.json", "{", null)).toEqual({
      ok: false,
      error: "Analysis sidecar is not valid JSON.",
    });
  });

  it.each([
    {
      file: ["s.analysis.json", fixture("motor.analysis.json")],
      want: `Loaded analysis sidecar s.analysis.json (clock ${(64_000_000).toLocaleString()} Hz). Load the matching CSV and ELF to verify them.`,
    },
    {
      file: ["results.csv", fixture("results.csv")],
      want: "Loaded scenario report results.csv (6 results). Select release, role, scenario, and variant; load the analysed ELF to verify the build.",
    },
    {
      file: ["m.csv", csvText],
      want: "Loaded 3 static estimates from m.csv. Load its .analysis.json sidecar to verify it, or set the analysis clock manually.",
    },
  ])("status for $file.0", ({ file, want }) => {
    expect(staticImportStatus(read(file[0] as string, file[1] as string))).toBe(want);
  });
});

describe("applyStaticImport", () => {
  const typed: StaticWcetState = { ...initialStaticWcetState, clockText: "16000000", allowanceText: "50" };

  it("keeps the input and typed clock when a sidecar arrives", () => {
    const withCsv = applyStaticImport(typed, read("m.csv", csvText));
    const next = applyStaticImport(
      { ...withCsv, clockText: "123" },
      read("m.analysis.json", fixture("motor.analysis.json")),
    );
    expect(next.input).toBe(withCsv.input);
    expect(next.clockText).toBe("123");
  });

  it("empties the typed clock for a new CSV and keeps the sidecar and allowance", () => {
    const withSidecar = applyStaticImport(typed, read("m.analysis.json", fixture("motor.analysis.json")));
    const next = applyStaticImport(withSidecar, read("m.csv", csvText));
    expect(next).toMatchObject({ clockText: "", allowanceText: "50", sidecar: withSidecar.sidecar });
  });
});

describe("deriveStaticWcet", () => {
  const sidecar = read("m.analysis.json", fixture("motor.analysis.json"));
  const csv = read("m.csv", csvText);

  it("has no rows and no checks with only a sidecar", () => {
    const d = deriveStaticWcet(applyStaticImport(initialStaticWcetState, sidecar), context);
    expect(d).toMatchObject({ rows: null, sidecarData: null, elfCheck: null, csvCheck: null });
  });

  it("takes the clock from the sidecar and checks CSV and build", () => {
    const d = deriveStaticWcet(applyStaticImport(applyStaticImport(initialStaticWcetState, sidecar), csv), context);
    expect([d.analysisClockHz, d.csvCheck?.state, d.elfCheck?.state]).toEqual([64_000_000, "match", "match"]);
    expect(d.rows?.map((r) => [r.functionName, r.status])).toEqual([
      ["FOC_ControlLoop", "EXCEEDS ESTIMATE"],
      ["PID_ComputeTorque", "WITHIN ESTIMATE"],
      ["SVPWM_UpdateDuty", "NO MEASUREMENT"],
    ]);
  });

  it("marks every comparable row as a build mismatch when the sidecar names another CSV", () => {
    const other = read("m.csv", csvText, "0".repeat(64));
    const d = deriveStaticWcet(applyStaticImport(applyStaticImport(initialStaticWcetState, sidecar), other), context);
    expect(d.csvCheck?.state).toBe("mismatch");
    expect(d.rows?.slice(0, 2).map((r) => r.status)).toEqual(["BUILD MISMATCH", "BUILD MISMATCH"]);
  });

  it.each([
    { clockText: "64000000", want: "EXCEEDS ESTIMATE" },
    { clockText: "", want: "CLOCK REQUIRED" },
    { clockText: "-64000000", want: "CLOCK REQUIRED" },
    { clockText: "fast", want: "CLOCK REQUIRED" },
  ])("reads a typed clock '$clockText' without a sidecar", ({ clockText, want }) => {
    const state = { ...applyStaticImport(initialStaticWcetState, csv), clockText };
    expect(deriveStaticWcet(state, context).rows?.[0]?.status).toBe(want);
  });

  it("shows a refused scenario selection with no estimates", () => {
    const scenario = applyStaticImport(initialStaticWcetState, read("results.csv", fixture("results.csv")));
    const d = deriveStaticWcet(selectScenario(scenario, { context: 2, variant: "" }), context);
    expect(d).toMatchObject({
      scenarioError: "Selected results mix different clocks or ELF builds.",
      provenance: null,
      analysisClockHz: 0,
      estimates: [],
      rows: [],
    });
    expect(d.elfCheck?.detail).toBe("The selected report has no provenance.");
  });

  it("compares a scenario selection at its report clock", () => {
    const scenario = applyStaticImport(initialStaticWcetState, read("results.csv", fixture("results.csv")));
    const d = deriveStaticWcet(scenario, { ...context, elf: null });
    expect(d.analysisClockHz).toBe(64_000_000);
    expect(d.elfCheck?.state).toBe("unavailable");
    expect(d.rows?.map((r) => [r.functionName, r.estimate, r.status])).toEqual([
      ["FOC_ControlLoop", 1500, "EXCEEDS ESTIMATE"],
      ["PID_ComputeTorque", 480, "EXCEEDS ESTIMATE"],
    ]);
  });

  it("grades nothing as measured without records (the demo session)", () => {
    const d = deriveStaticWcet(applyStaticImport(initialStaticWcetState, csv), { ...context, records: [] });
    expect(new Set(d.rows?.map((r) => r.status))).toEqual(new Set(["NO MEASUREMENT"]));
  });
});
