// The analysis sidecar ("*.analysis.json"): hashes and clock of the analysis that wrote a WCET CSV,
// and the check that a loaded CSV is the file that was analysed.

import { isJsonObject } from "../../base/json.ts";
import type { CheckResult } from "../../base/check_result.ts";
import { fail, ok } from "../../base/result.ts";
import type { Result } from "../../base/result.ts";
import { hashPrefix, isSha256Hex } from "./hash.ts";

export interface AnalysisSidecar {
  elfSha256: string;
  csvSha256: string;
  configSha256: string;
  /** Positive safe integer. */
  clockHz: number;
  /** Possibly empty. */
  model: string;
  includeProfilerHooks: boolean;
}

export function parseAnalysisSidecar(text: string): Result<AnalysisSidecar> {
  let json: unknown;
  try {
    json = JSON.parse(text.startsWith("\uFEFF") ? text.slice(1) : text);
  } catch {
    return fail("Analysis sidecar is not valid JSON.");
  }
  if (!isJsonObject(json) || json.analysis_kind !== "static_timing_estimate") {
    return fail('Not a static timing analysis sidecar (analysis_kind must be "static_timing_estimate").');
  }
  if (json.schema_version !== 1) return fail("Unsupported analysis sidecar schema_version.");
  const clock = json.cpu_clock_hz;
  if (typeof clock !== "number" || !Number.isSafeInteger(clock) || clock <= 0) {
    return fail("Analysis sidecar has an invalid cpu_clock_hz.");
  }
  const hashes: string[] = [];
  for (const key of ["elf_sha256", "csv_sha256", "config_sha256"]) {
    const value = json[key];
    const hex = typeof value === "string" ? value.toLowerCase() : "";
    if (!isSha256Hex(hex)) return fail(`Analysis sidecar has an invalid ${key}.`);
    hashes.push(hex);
  }
  const [elfSha256, csvSha256, configSha256] = hashes as [string, string, string];
  return ok({
    elfSha256,
    csvSha256,
    configSha256,
    clockHz: clock,
    model: typeof json.model === "string" ? json.model : "",
    includeProfilerHooks: json.include_profiler_hooks === true,
  });
}

/** Whether the CSV (by its SHA-256, null without a digest service) is the one the sidecar describes. */
export function checkSidecarCsv(sidecar: AnalysisSidecar | null, csvSha256: string | null): CheckResult {
  if (!sidecar) {
    return {
      state: "unavailable",
      label: "No analysis sidecar",
      detail: "Load the matching .analysis.json to verify the CSV, build and clock.",
    };
  }
  if (csvSha256 === null) {
    return {
      state: "unavailable",
      label: "CSV hash unavailable",
      detail: "SHA-256 is unavailable in this browser context.",
    };
  }
  const match = csvSha256.toLowerCase() === sidecar.csvSha256;
  return {
    state: match ? "match" : "mismatch",
    label: match ? "Sidecar matches CSV" : "Sidecar CSV mismatch",
    detail:
      `CSV SHA-256 ${hashPrefix(csvSha256.toLowerCase())}; sidecar ${hashPrefix(sidecar.csvSha256)}. ` +
      (match ? "The CSV is the file that was analysed." : "The CSV was modified or belongs to a different analysis."),
  };
}
