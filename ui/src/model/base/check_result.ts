// The outcome of a provenance check (an ELF build check, a static-estimate check): shown green for
// "match", red for "mismatch" and grey for "unavailable", with the detail as its explanation.

export type CheckState = "match" | "mismatch" | "unavailable";

export interface CheckResult {
  state: CheckState;
  label: string;
  detail: string;
}
