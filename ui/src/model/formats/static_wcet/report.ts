// Scenario reports (results.csv of a scenario-based WCET tool): one maximising result per release,
// role, scenario, root function and variant; the choice of one scenario context; and the check of the
// analysed build against the loaded ELF.

import type { CheckResult } from "../../base/check_result.ts";
import { fail, ok } from "../../base/result.ts";
import type { Result } from "../../base/result.ts";
import type { ElfIdentity } from "../../symbols/elf_identity.ts";
import { readCount, readCsv, readHeader } from "./csv.ts";
import type { StaticEstimate } from "./csv.ts";
import { hashPrefix, isSha256Hex } from "./hash.ts";

export interface ScenarioRow {
  release: string;
  role: string;
  scenario: string;
  root: string;
  variant: string;
  cycles: number;
  clockHz: number;
  /** 64 lower-case hex digits. */
  elfSha256: string;
  /** Lower-cased, not checked. */
  configSha256: string;
}

export interface ScenarioReport {
  rows: ScenarioRow[];
}

export interface ScenarioContext {
  release: string;
  role: string;
  scenario: string;
}

export interface ScenarioSelection {
  /** Index into `scenarioContexts(report)`. */
  context: number;
  /** "" for all variants. */
  variant: string;
}

/** The build an estimate set was computed for. */
export interface EstimateProvenance {
  clockHz: number;
  elfSha256: string;
  configSha256: string;
}

export interface ScenarioResults {
  estimates: StaticEstimate[];
  provenance: EstimateProvenance;
}

const kRequiredColumns = [
  "release",
  "role",
  "scenario",
  "root",
  "variant",
  "alternative",
  "objective",
  "cycles",
  "cpu_clock_hz",
  "status",
  "elf_sha256",
  "config_sha256",
] as const;
type Column = (typeof kRequiredColumns)[number];

/** Whether the first row names the columns release, scenario and root. Never fails. */
export function isScenarioReport(text: string): boolean {
  const read = readCsv(text);
  if (!read.ok) return false;
  const header = (read.value[0] ?? []).map((c) => c.trim());
  return header.includes("release") && header.includes("scenario") && header.includes("root");
}

export function parseScenarioReport(text: string): Result<ScenarioReport> {
  const read = readCsv(text);
  if (!read.ok) return read;
  const [first, ...data] = read.value;
  if (!first || data.length === 0) return fail("Scenario report has no rows.");
  const header = readHeader(first);
  if (!header.ok) return header;
  const missing = kRequiredColumns.filter((c) => !header.value.includes(c));
  if (missing.length > 0) return fail(`Scenario report is missing columns: ${missing.join(", ")}.`);
  const col = Object.fromEntries(kRequiredColumns.map((c) => [c, header.value.indexOf(c)])) as Record<Column, number>;

  const rows: ScenarioRow[] = [];
  const seen = new Set<string>();
  for (let i = 0; i < data.length; i++) {
    const n = i + 2;
    const cells = (data[i] as string[]).map((c) => c.trim());
    if (cells.length !== first.length) return fail(`Invalid scenario report row ${n}.`);
    const cell = (c: Column) => cells[col[c]] as string;
    const [release, role, scenario, root, variant] = [
      cell("release"),
      cell("role"),
      cell("scenario"),
      cell("root"),
      cell("variant"),
    ];
    if (release === "" || scenario === "" || role === "" || root === "") {
      return fail(`Scenario report row ${n} is missing release, role, scenario, or root.`);
    }
    if (cell("status") !== "ok") return fail(`Scenario report row ${n} has status "${cell("status")}", not "ok".`);
    if (cell("objective") !== "maximize") return fail(`Scenario report row ${n} is not a maximize (WCET) result.`);
    if (cell("alternative") !== "base")
      return fail(`Scenario report row ${n} uses unsupported alternative "${cell("alternative")}".`);
    const cycles = readCount(cell("cycles"));
    if (cycles === null) return fail(`Invalid cycles on scenario report row ${n}.`);
    const clockHz = readCount(cell("cpu_clock_hz"));
    if (clockHz === null || clockHz === 0) return fail(`Invalid cpu_clock_hz on scenario report row ${n}.`);
    const elfSha256 = cell("elf_sha256").toLowerCase();
    if (!isSha256Hex(elfSha256)) return fail(`Invalid elf_sha256 on scenario report row ${n}.`);
    const key = JSON.stringify([release, role, scenario, root, variant]);
    if (seen.has(key)) return fail(`Duplicate scenario report entry for root "${root}" on row ${n}.`);
    seen.add(key);
    rows.push({
      release,
      role,
      scenario,
      root,
      variant,
      cycles,
      clockHz,
      elfSha256,
      configSha256: cell("config_sha256").toLowerCase(),
    });
  }
  return ok({ rows });
}

function contextKey(c: ScenarioContext): string {
  return JSON.stringify([c.release, c.role, c.scenario]);
}

/** The distinct (release, role, scenario) triples in order of first appearance. */
export function scenarioContexts(report: ScenarioReport): ScenarioContext[] {
  const out = new Map<string, ScenarioContext>();
  for (const { release, role, scenario } of report.rows) {
    const c = { release, role, scenario };
    const key = contextKey(c);
    if (!out.has(key)) out.set(key, c);
  }
  return [...out.values()];
}

function rowsOf(report: ScenarioReport, contextIndex: number): ScenarioRow[] {
  const context = scenarioContexts(report)[contextIndex];
  if (!context) return [];
  const key = contextKey(context);
  return report.rows.filter((r) => contextKey(r) === key);
}

/** The distinct variants of a context's rows in order of first appearance. */
export function scenarioVariants(report: ScenarioReport, contextIndex: number): string[] {
  return [...new Set(rowsOf(report, contextIndex).map((r) => r.variant))];
}

export function selectScenarioResults(report: ScenarioReport, selection: ScenarioSelection): Result<ScenarioResults> {
  const rows = rowsOf(report, selection.context).filter(
    (r) => selection.variant === "" || r.variant === selection.variant,
  );
  const head = rows[0];
  if (!head) return fail("No results match the selected release, role, scenario, and variant.");
  const roots = new Set<string>();
  for (const r of rows) {
    if (roots.has(r.root)) return fail(`Root "${r.root}" has multiple variants; select one variant.`);
    roots.add(r.root);
  }
  if (rows.some((r) => r.clockHz !== head.clockHz || r.elfSha256 !== head.elfSha256)) {
    return fail("Selected results mix different clocks or ELF builds.");
  }
  return ok({
    estimates: rows.map((r) => ({ functionName: r.root, cycles: r.cycles })),
    provenance: { clockHz: head.clockHz, elfSha256: head.elfSha256, configSha256: head.configSha256 },
  });
}

/** Whether the analysed build (a report selection's or a sidecar's ELF hash) is the loaded ELF. */
export function checkReportBuild(provenance: { elfSha256: string } | null, elf: ElfIdentity | null): CheckResult {
  const unverified = (detail: string): CheckResult => ({
    state: "unavailable",
    label: "Report build unverified",
    detail,
  });
  if (!provenance) return unverified("The selected report has no provenance.");
  if (!elf) return unverified("Load the firmware ELF to compare it with the analysed build.");
  if (elf.sha256 === null)
    return unverified("SHA-256 is unavailable in this browser context; the ELF cannot be compared.");
  const loaded = elf.sha256.toLowerCase();
  const match = loaded === provenance.elfSha256;
  return {
    state: match ? "match" : "mismatch",
    label: match ? "Report ELF matches" : "Report ELF mismatch",
    detail:
      `${elf.name} SHA-256 ${hashPrefix(loaded)}; report ${hashPrefix(provenance.elfSha256)}. ` +
      (match
        ? "The analysed and loaded ELF files are identical."
        : "The estimates describe a different firmware build."),
  };
}
