import { describe, expect, it } from "vitest";

import { fail, ok } from "../../base/result.ts";
import { fixture } from "./fixture_text.ts";
import {
  checkReportBuild,
  isScenarioReport,
  parseScenarioReport,
  scenarioContexts,
  scenarioVariants,
  selectScenarioResults,
} from "./report.ts";
import type { ScenarioReport } from "./report.ts";
import type { ElfIdentity } from "../../symbols/elf_identity.ts";

const text = fixture("results.csv");
const report = (parseScenarioReport(text) as { ok: true; value: ScenarioReport }).value;
const elfHash = "a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90";
const header =
  "release,role,scenario,root,variant,alternative,objective,cycles,cpu_clock_hz,status,elf_sha256,config_sha256";
const row = (changes: Partial<Record<string, string>> = {}) => {
  const cells: Record<string, string> = {
    release: "r1",
    role: "motor",
    scenario: "s",
    root: "f",
    variant: "",
    alternative: "base",
    objective: "maximize",
    cycles: "10",
    cpu_clock_hz: "1000",
    status: "ok",
    elf_sha256: elfHash,
    config_sha256: "c",
    ...changes,
  };
  return header
    .split(",")
    .map((c) => cells[c])
    .join(",");
};

describe("isScenarioReport", () => {
  it.each([
    { name: "the fixture", text, want: true },
    { name: "a WCET CSV", text: fixture("motor.wcet.csv"), want: false },
    { name: "header lacking root", text: "release,scenario,cycles\n", want: false },
    { name: "unreadable CSV", text: 'release,scenario,root\n"x', want: false },
  ])("$name: $want", ({ text: t, want }) => {
    expect(isScenarioReport(t)).toBe(want);
  });
});

describe("parseScenarioReport", () => {
  it("reads the fixture, lower-casing the hashes", () => {
    expect(report.rows).toHaveLength(6);
    expect(report.rows[0]).toEqual({
      release: "r1",
      role: "motor",
      scenario: "nominal",
      root: "FOC_ControlLoop",
      variant: "",
      cycles: 1500,
      clockHz: 64_000_000,
      elfSha256: elfHash,
      configSha256: "abcdef",
    });
  });

  it.each([
    { name: "no data row", text: header + "\n", error: "Scenario report has no rows." },
    { name: "duplicate columns", text: header + ",root\n" + row() + ",x\n", error: "Duplicate CSV columns." },
    {
      name: "missing columns",
      text: "release,role,scenario,root,variant,cycles\nr,m,s,f,,1\n",
      error:
        "Scenario report is missing columns: alternative, objective, cpu_clock_hz, status, elf_sha256, config_sha256.",
    },
    { name: "a short row", text: `${header}\n${row()}\nr1,motor\n`, error: "Invalid scenario report row 3." },
    {
      name: "an empty root",
      text: `${header}\n${row({ root: " " })}\n`,
      error: "Scenario report row 2 is missing release, role, scenario, or root.",
    },
    {
      name: "status OK in upper case",
      text: `${header}\n${row({ status: "OK" })}\n`,
      error: 'Scenario report row 2 has status "OK", not "ok".',
    },
    {
      name: "a minimising result",
      text: `${header}\n${row({ objective: "minimize" })}\n`,
      error: "Scenario report row 2 is not a maximize (WCET) result.",
    },
    {
      name: "another alternative",
      text: `${header}\n${row({ alternative: "alt2" })}\n`,
      error: 'Scenario report row 2 uses unsupported alternative "alt2".',
    },
    {
      name: "fractional cycles",
      text: `${header}\n${row({ cycles: "1.5" })}\n`,
      error: "Invalid cycles on scenario report row 2.",
    },
    {
      name: "a zero clock",
      text: `${header}\n${row({ cpu_clock_hz: "0" })}\n`,
      error: "Invalid cpu_clock_hz on scenario report row 2.",
    },
    {
      name: "a short ELF hash",
      text: `${header}\n${row({ elf_sha256: "abc" })}\n`,
      error: "Invalid elf_sha256 on scenario report row 2.",
    },
    {
      name: "a repeated entry",
      text: `${header}\n${row()}\n${row({ cycles: "12" })}\n`,
      error: 'Duplicate scenario report entry for root "f" on row 3.',
    },
  ])("refuses $name", ({ text: t, error }) => {
    expect(parseScenarioReport(t)).toEqual(fail(error));
  });
});

describe("scenario selection", () => {
  it("lists contexts and variants in order of first appearance", () => {
    expect(scenarioContexts(report).map((c) => `${c.release} · ${c.role} · ${c.scenario}`)).toEqual([
      "r1 · motor · nominal",
      "r1 · motor · overload",
      "r1 · safety · nominal",
    ]);
    expect(scenarioVariants(report, 1)).toEqual(["fast", "safe"]);
    expect(scenarioVariants(report, 0)).toEqual([""]);
  });

  const provenance = { clockHz: 64_000_000, elfSha256: elfHash, configSha256: "abcdef" };
  it.each([
    {
      name: "all variants of one context",
      selection: { context: 0, variant: "" },
      want: ok({
        estimates: [
          { functionName: "FOC_ControlLoop", cycles: 1500 },
          { functionName: "PID_ComputeTorque", cycles: 480 },
        ],
        provenance,
      }),
    },
    {
      name: "one variant",
      selection: { context: 1, variant: "safe" },
      want: ok({ estimates: [{ functionName: "FOC_ControlLoop", cycles: 1900 }], provenance }),
    },
    {
      name: "a root with two variants",
      selection: { context: 1, variant: "" },
      want: fail('Root "FOC_ControlLoop" has multiple variants; select one variant.'),
    },
    {
      name: "two clocks",
      selection: { context: 2, variant: "" },
      want: fail("Selected results mix different clocks or ELF builds."),
    },
    {
      name: "an unknown variant",
      selection: { context: 0, variant: "zzz" },
      want: fail("No results match the selected release, role, scenario, and variant."),
    },
    {
      name: "no such context",
      selection: { context: 9, variant: "" },
      want: fail("No results match the selected release, role, scenario, and variant."),
    },
  ])("$name", ({ selection, want }) => {
    expect(selectScenarioResults(report, selection)).toEqual(want);
  });
});

describe("checkReportBuild", () => {
  const elf: ElfIdentity = {
    name: "motor.elf",
    checksum: 1,
    sha256: elfHash,
    dwarfHandle: null,
    hasDwarf: false,
    architecture: null,
  };
  const unverified = (detail: string) => ({ state: "unavailable", label: "Report build unverified", detail });
  it.each([
    { name: "no provenance", prov: null, elf, want: unverified("The selected report has no provenance.") },
    {
      name: "no ELF (map symbols)",
      prov: { elfSha256: elfHash },
      elf: null,
      want: unverified("Load the firmware ELF to compare it with the analysed build."),
    },
    {
      name: "no digest",
      prov: { elfSha256: elfHash },
      elf: { ...elf, sha256: null },
      want: unverified("SHA-256 is unavailable in this browser context; the ELF cannot be compared."),
    },
    {
      name: "the analysed ELF",
      prov: { elfSha256: elfHash },
      elf,
      want: {
        state: "match",
        label: "Report ELF matches",
        detail:
          "motor.elf SHA-256 a1b2c3d4e5f6…; report a1b2c3d4e5f6…. The analysed and loaded ELF files are identical.",
      },
    },
    {
      name: "another build",
      prov: { elfSha256: "f".repeat(64) },
      elf,
      want: {
        state: "mismatch",
        label: "Report ELF mismatch",
        detail:
          "motor.elf SHA-256 a1b2c3d4e5f6…; report ffffffffffff…. The estimates describe a different firmware build.",
      },
    },
  ])("$name", ({ prov, elf: identity, want }) => {
    expect(checkReportBuild(prov, identity)).toEqual(want);
  });
});
