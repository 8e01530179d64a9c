// The line that introduces the static estimate comparison in the reports: which input, at which
// analysis clock, and what its provenance checks said.

import type { CheckResult } from "../base/check_result.ts";
import { groupEnUs } from "./common.ts";

/**
 * "Report {input}; analysis clock {clock}{build}{sidecar}.": the clock in Hz with en-US grouping or
 * "not set"; the build check's label when there is one; the sidecar check's label unless unavailable.
 */
export function staticWcetNote(
  inputName: string,
  analysisClockHz: number,
  buildCheck: CheckResult | null,
  sidecarCheck: CheckResult | null,
): string {
  const clock = analysisClockHz > 0 ? `${groupEnUs(analysisClockHz)} Hz` : "not set";
  const build = buildCheck ? `; ${buildCheck.label}` : "";
  const sidecar = sidecarCheck && sidecarCheck.state !== "unavailable" ? `; ${sidecarCheck.label}` : "";
  return `Report ${inputName}; analysis clock ${clock}${build}${sidecar}.`;
}
