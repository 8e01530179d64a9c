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

/** The release shown in the dialog after a check found one. */
export interface UpdateInfo {
  version: string;
  body: string | null;
  date: string | null;
}

/**
 * The updates dialog's state, kept while the dialog is closed (only the policy is read again on
 * each opening), and the marker of an update found by a check.
 */
export interface UpdatesState {
  /** The policy shown; `last_check_epoch` also drives the automatic check of mode "auto". */
  policy: UpdatePolicy;
  checking: boolean;
  info: UpdateInfo | null;
  downloading: boolean;
  progress: { downloaded: number; total: number } | null;
  installed: boolean;
  status: string | null;
  error: string | null;
  installerPath: string;
  sigPath: string;
  offlineResult: string | null;
  offlineError: string | null;
  /** Version of a found, not yet installed update: the marker on the updates entry. */
  available: string | null;
}

export function initialUpdatesState(): UpdatesState {
  return {
    policy: defaultUpdatePolicy(),
    checking: false,
    info: null,
    downloading: false,
    progress: null,
    installed: false,
    status: null,
    error: null,
    installerPath: "",
    sigPath: "",
    offlineResult: null,
    offlineError: null,
    available: null,
  };
}

/** The application's reverse-domain identifier, shown in the updates dialog. */
export const kAppIdentifier = "com.orvik.celqor";
