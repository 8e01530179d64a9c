// The update policy as the page holds it, the automatic-check schedule of mode "auto", and the texts
// the updates dialog derives from sizes and versions.
//
// Mode "auto" checks at most once per 24 hours and only while the page is idle (no capture, live
// capture, target operation or import); it never downloads or installs. "manual" and "off" never
// check on their own. `last_check_epoch` is in whole seconds since the Unix epoch.

export type UpdateMode = "manual" | "auto" | "off";

export interface UpdatePolicy {
  mode: UpdateMode;
  channel: string;
  custom_endpoint: string | null;
  last_check_epoch: number | null;
}

export const UPDATE_MODES: readonly UpdateMode[] = ["manual", "auto", "off"];

export function isUpdateMode(value: unknown): value is UpdateMode {
  return value === "manual" || value === "auto" || value === "off";
}

export function defaultUpdatePolicy(): UpdatePolicy {
  return { mode: "manual", channel: "stable", custom_endpoint: null, last_check_epoch: null };
}

export const kAutoCheckIntervalMs = 24 * 60 * 60 * 1000;
/** How soon a due check is tried again while the page is busy. */
export const kAutoCheckBusyRetryMs = 60 * 1000;

export type AutoCheckDecision =
  | { kind: "never" }
  | { kind: "check" }
  /** Ask again after `delayMs`. */
  | { kind: "wait"; delayMs: number };

export interface AutoCheckInput {
  mode: UpdateMode;
  /** Seconds since the epoch of the last automatic check, or null when none is stored. */
  lastCheckEpoch: number | null;
  nowMs: number;
  idle: boolean;
}

/** Whether mode "auto" checks now, later, or never; a pure function of the policy and the clock. */
export function decideAutoCheck(input: AutoCheckInput): AutoCheckDecision {
  if (input.mode !== "auto") return { kind: "never" };
  const last = input.lastCheckEpoch;
  let remaining = 0;
  // A stored time in the future means the clock was set back: treat the check as due rather than
  // waiting for the clock to catch up.
  if (last !== null && Number.isFinite(last) && last * 1000 <= input.nowMs) {
    remaining = last * 1000 + kAutoCheckIntervalMs - input.nowMs;
  }
  if (remaining > 0) return { kind: "wait", delayMs: remaining };
  return input.idle ? { kind: "check" } : { kind: "wait", delayMs: kAutoCheckBusyRetryMs };
}

/** The value stored in `last_check_epoch` for a check at `nowMs`. */
export function epochSeconds(nowMs: number): number {
  return Math.floor(nowMs / 1000);
}

const kMiB = 1_048_576;

/** Download progress as "{downloaded} / {total} MB", one decimal each. */
export function formatDownloadProgress(downloaded: number, total: number): string {
  return `${(downloaded / kMiB).toFixed(1)} / ${(total / kMiB).toFixed(1)} MB`;
}

/** Filled share of the progress bar, 0 to 1; empty while the total is unknown. */
export function downloadFraction(downloaded: number, total: number): number {
  if (!(total > 0)) return 0;
  return Math.min(Math.max(downloaded / total, 0), 1);
}

export function offlineVerifiedText(installerBytes: number): string {
  return `Signature verified: ${(installerBytes / kMiB).toFixed(2)} MB installer payload is authentic.`;
}
