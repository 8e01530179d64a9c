// The loaded static-analysis inputs (a WCET CSV or a scenario report, and an optional sidecar), how an
// imported file is routed to its reader, and what the inputs give together with the current
// snapshot: the scenario selection's results, the two provenance checks, the analysis clock and the
// comparison rows.

import type { CheckResult } from "../base/check_result.ts";
import { ok } from "../base/result.ts";
import type { Result } from "../base/result.ts";
import type { MetricRecord } from "../formats/records.ts";
import { readWcetCsv } from "../formats/static_wcet/csv.ts";
import type { StaticEstimate } from "../formats/static_wcet/csv.ts";
import {
  checkReportBuild,
  isScenarioReport,
  parseScenarioReport,
  selectScenarioResults,
} from "../formats/static_wcet/report.ts";
import type { EstimateProvenance, ScenarioReport, ScenarioSelection } from "../formats/static_wcet/report.ts";
import { checkSidecarCsv, parseAnalysisSidecar } from "../formats/static_wcet/sidecar.ts";
import type { AnalysisSidecar } from "../formats/static_wcet/sidecar.ts";
import type { ElfIdentity } from "../symbols/elf_identity.ts";
import { formatWhole } from "../text/units.ts";
import { compareStaticEstimates, numberFromText } from "./static_comparison.ts";
import type { StaticComparisonRow } from "./static_comparison.ts";

export type StaticInput =
  | { kind: "csv"; name: string; estimates: StaticEstimate[]; csvSha256: string | null }
  | { kind: "scenario"; name: string; report: ScenarioReport; selection: ScenarioSelection };

export interface LoadedSidecar {
  name: string;
  data: AnalysisSidecar;
}

export interface StaticWcetState {
  input: StaticInput | null;
  /** Kept across CSV imports; used only while a CSV is the input. */
  sidecar: LoadedSidecar | null;
  clockText: string;
  allowanceText: string;
}

export const initialStaticWcetState: StaticWcetState = {
  input: null,
  sidecar: null,
  clockText: "",
  allowanceText: "0",
};

/** A file read by the reader its name and content call for. */
export type StaticImport =
  | { kind: "sidecar"; sidecar: LoadedSidecar }
  | { kind: "scenario"; input: Extract<StaticInput, { kind: "scenario" }> }
  | { kind: "csv"; input: Extract<StaticInput, { kind: "csv" }> };

export function isSidecarName(name: string): boolean {
  return name.toLowerCase().endsWith(".analysis.json");
}

/**
 * Routes a static-analysis file: a name ending in ".analysis.json" is a sidecar; else a text with the
 * scenario columns is a scenario report; else a WCET CSV (`csvSha256`: the file's SHA-256, or null).
 */
export function readStaticFile(name: string, text: string, csvSha256: string | null): Result<StaticImport> {
  if (isSidecarName(name)) {
    const data = parseAnalysisSidecar(text);
    return data.ok ? ok({ kind: "sidecar", sidecar: { name, data: data.value } }) : data;
  }
  if (isScenarioReport(text)) {
    const report = parseScenarioReport(text);
    if (!report.ok) return report;
    return ok({
      kind: "scenario",
      input: { kind: "scenario", name, report: report.value, selection: { context: 0, variant: "" } },
    });
  }
  const estimates = readWcetCsv(text);
  if (!estimates.ok) return estimates;
  return ok({ kind: "csv", input: { kind: "csv", name, estimates: estimates.value, csvSha256 } });
}

/** The state after an import: a sidecar leaves the input; a new input empties the typed clock. */
export function applyStaticImport(state: StaticWcetState, imported: StaticImport): StaticWcetState {
  if (imported.kind === "sidecar") return { ...state, sidecar: imported.sidecar };
  return { ...state, input: imported.input, clockText: "" };
}

export function staticImportStatus(imported: StaticImport): string {
  switch (imported.kind) {
    case "sidecar":
      return (
        `Loaded analysis sidecar ${imported.sidecar.name} (clock ${formatWhole(imported.sidecar.data.clockHz)} Hz). ` +
        "Load the matching CSV and ELF to verify them."
      );
    case "scenario":
      return (
        `Loaded scenario report ${imported.input.name} (${imported.input.report.rows.length} results). ` +
        "Select release, role, scenario, and variant; load the analysed ELF to verify the build."
      );
    case "csv":
      return (
        `Loaded ${imported.input.estimates.length} static estimates from ${imported.input.name}. ` +
        "Load its .analysis.json sidecar to verify it, or set the analysis clock manually."
      );
  }
}

/** "Clear WCET": no inputs, no typed clock, allowance 0. */
export function clearStaticWcet(): StaticWcetState {
  return initialStaticWcetState;
}

/** Loading or leaving the demo: the inputs and the typed clock go, the allowance stays. */
export function withoutStaticInputs(state: StaticWcetState): StaticWcetState {
  return { ...initialStaticWcetState, allowanceText: state.allowanceText };
}

export interface StaticWcetContext {
  /** The current snapshot's records with budgets applied; none in the demo session. */
  records: readonly MetricRecord[];
  /** The current snapshot's clock; 0 without a snapshot. */
  measuredClockHz: number;
  /** The identity recorded with the symbols applied to the current snapshot. */
  elf: ElfIdentity | null;
}

export interface StaticWcetDerived {
  /** For a scenario report: the selection's provenance, or null when the selection was refused. */
  provenance: EstimateProvenance | null;
  scenarioError: string | null;
  /** The sidecar, only while a CSV is the input. */
  sidecarData: AnalysisSidecar | null;
  elfCheck: CheckResult | null;
  csvCheck: CheckResult | null;
  estimates: StaticEstimate[];
  analysisClockHz: number;
  /** Null without a static input; empty while a scenario selection is refused. */
  rows: StaticComparisonRow[] | null;
}

export function deriveStaticWcet(state: StaticWcetState, context: StaticWcetContext): StaticWcetDerived {
  const input = state.input;
  let provenance: EstimateProvenance | null = null;
  let scenarioError: string | null = null;
  let estimates: StaticEstimate[] = [];
  let sidecarData: AnalysisSidecar | null = null;
  let elfCheck: CheckResult | null = null;
  let csvCheck: CheckResult | null = null;
  let analysisClockHz = numberFromText(state.clockText);
  if (input?.kind === "scenario") {
    const selected = selectScenarioResults(input.report, input.selection);
    if (selected.ok) {
      provenance = selected.value.provenance;
      estimates = selected.value.estimates;
    } else {
      scenarioError = selected.error;
    }
    elfCheck = checkReportBuild(provenance, context.elf);
    analysisClockHz = provenance?.clockHz ?? 0;
  } else if (input?.kind === "csv") {
    estimates = input.estimates;
    sidecarData = state.sidecar?.data ?? null;
    if (sidecarData) {
      elfCheck = checkReportBuild(sidecarData, context.elf);
      analysisClockHz = sidecarData.clockHz;
    }
    csvCheck = checkSidecarCsv(sidecarData, input.csvSha256);
  }
  // A refused scenario selection compares nothing: its table stays empty beside the refusal.
  const rows = !input
    ? null
    : scenarioError !== null
      ? []
      : compareStaticEstimates({
          records: context.records,
          estimates,
          measuredClockHz: context.measuredClockHz,
          analysisClockHz,
          allowance: numberFromText(state.allowanceText),
          buildMismatch: elfCheck?.state === "mismatch" || csvCheck?.state === "mismatch",
        });
  return { provenance, scenarioError, sidecarData, elfCheck, csvCheck, estimates, analysisClockHz, rows };
}

/** The state with another scenario context chosen (all variants) or another variant. */
export function selectScenario(state: StaticWcetState, selection: ScenarioSelection): StaticWcetState {
  if (state.input?.kind !== "scenario") return state;
  return { ...state, input: { ...state.input, selection } };
}
