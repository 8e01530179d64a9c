// The update policy as the page holds it, the automatic-check schedule of mode "auto", and the texts
// the updates dialog derives from sizes and versions.
//
// Mode "auto" checks at most once per 24 hours and only while the page is idle (no capture, live
// capture, target operation or import); it never downloads or installs. "manual" and "off" never
// check on their own. `last_check_epoch` is in whole seconds since the Unix epoch, an unsigned 64-bit
// value kept exactly as a BigInt, so that the policy is written back with the value that was read.

export type UpdateMode = "manual" | "auto" | "off";

export interface UpdatePolicy {
  mode: UpdateMode;
  channel: string;
  custom_endpoint: string | null;
  last_check_epoch: bigint | null;
}

export const UPDATE_MODES: readonly UpdateMode[] = ["manual", "auto", "off"];

export function isUpdateMode(value: unknown): value is UpdateMode {
  return value === "manual" || value === "auto" || value === "off";
}

export function defaultUpdatePolicy(): UpdatePolicy {
  return { mode: "manual", channel: "stable", custom_endpoint: null, last_check_epoch: null };
}

const kMaxCheckEpoch = (1n << 64n) - 1n;

/**
 * `last_check_epoch` as the bridge answers it (null or absent, a number up to 2^53, or a BigInt
 * beyond it) as the exact value the page keeps; undefined when it is no unsigned 64-bit integer.
 */
export function checkEpochOf(value: unknown): bigint | null | undefined {
  if (value === null || value === undefined) return null;
  if (typeof value === "number") return Number.isSafeInteger(value) && value >= 0 ? BigInt(value) : undefined;
  if (typeof value === "bigint") return value >= 0n && value <= kMaxCheckEpoch ? value : undefined;
  return undefined;
}

/**
 * The policy `read` from the back end, keeping the later last check time of `shown` (the one in
 * memory): a check whose time could not be stored still counts, so it does not run again.
 */
export function withNewerCheckTime(read: UpdatePolicy, shown: UpdatePolicy): UpdatePolicy {
  const kept = shown.last_check_epoch;
  if (kept === null || (read.last_check_epoch !== null && read.last_check_epoch >= kept)) return read;
  return { ...read, last_check_epoch: kept };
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
  lastCheckEpoch: bigint | null;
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
  if (last !== null && Number.isFinite(input.nowMs)) {
    const nowMs = BigInt(Math.floor(input.nowMs));
    const lastMs = last * 1000n;
    if (lastMs <= nowMs) remaining = Number(lastMs + BigInt(kAutoCheckIntervalMs) - nowMs);
  }
  if (remaining > 0) return { kind: "wait", delayMs: remaining };
  return input.idle ? { kind: "check" } : { kind: "wait", delayMs: kAutoCheckBusyRetryMs };
}

/** The value stored in `last_check_epoch` for a check at `nowMs`. */
export function epochSeconds(nowMs: number): bigint {
  return BigInt(Math.floor(nowMs / 1000));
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
