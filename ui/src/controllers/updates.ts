// The updates dialog's flows over the page's update service (core/update_service.ts), plus the
// automatic check of mode "auto".
//
// Every failure here is shown as text in the dialog; nothing raises a page operation error and
// nothing touches the session.

import type { ActionContext } from "../core/actions.ts";
import { isBusy, isCapturing } from "../core/reasons.ts";
import type { AppState } from "../core/state.ts";
import type { UpdateDescriptor } from "../bridge/commands.ts";
import { kCapturingText } from "../core/update_service.ts";
import {
  decideAutoCheck,
  epochSeconds,
  offlineVerifiedText,
  withNewerCheckTime,
} from "../model/updates/update_policy.ts";
import type { UpdateInfo, UpdateMode, UpdatePolicy, UpdatesState } from "../model/updates/update_policy.ts";
import { errorText } from "./feedback.ts";

export const kSpecifyBothText = "Please specify both the installer file path and the .sig signature path.";
export const kInstalledStatus = "Update downloaded and verified. Restart to apply.";
export const kUpToDateStatus = "Celqor is currently up to date.";

function patch(ctx: ActionContext, change: Partial<UpdatesState> | ((u: UpdatesState) => Partial<UpdatesState>)): void {
  ctx.store.setState((s) => ({
    ...s,
    updates: { ...s.updates, ...(typeof change === "function" ? change(s.updates) : change) },
  }));
}

function infoOf(update: UpdateDescriptor): UpdateInfo {
  return { version: update.version, body: update.body ?? null, date: update.date ?? null };
}

/** Shows a policy read from the back end, keeping a later check time held in memory. */
function showReadPolicy(ctx: ActionContext, read: UpdatePolicy): void {
  patch(ctx, (u) => ({ policy: withNewerCheckTime(read, u.policy) }));
}

/** Opens the dialog and shows the stored policy (a failed read keeps the policy shown). */
export async function openUpdatesDialog(ctx: ActionContext): Promise<void> {
  ctx.store.setState((s) => (s.dialogs.updates ? s : { ...s, dialogs: { ...s.dialogs, updates: true } }));
  try {
    showReadPolicy(ctx, await ctx.services.updates.getUpdatePolicy());
  } catch {
    // The policy shown stays.
  }
}

export function closeUpdatesDialog(ctx: ActionContext): void {
  ctx.store.setState((s) => (s.dialogs.updates ? { ...s, dialogs: { ...s.dialogs, updates: false } } : s));
}

/**
 * A mode card: the shown policy takes the mode at once and is stored whole. When storing fails the
 * error is shown and the dialog shows the policy that is really stored, not the one clicked.
 */
export async function chooseUpdateMode(ctx: ActionContext, mode: UpdateMode): Promise<void> {
  const before = ctx.store.getState().updates.policy;
  const wanted: UpdatePolicy = { ...before, mode };
  patch(ctx, { policy: wanted });
  const service = ctx.services.updates;
  try {
    await service.setUpdatePolicy(wanted);
  } catch (reason) {
    patch(ctx, { error: errorText(reason) });
    let stored = before;
    try {
      stored = await service.getUpdatePolicy();
    } catch {
      // The stored policy cannot be read either: show the one shown before the click.
    }
    // A later click has its own outcome; only this click's mode is corrected.
    patch(ctx, (u) => (u.policy.mode === mode ? { policy: withNewerCheckTime(stored, u.policy) } : {}));
  }
}

export async function checkForUpdates(ctx: ActionContext): Promise<void> {
  const s = ctx.store.getState();
  if (s.updates.checking) return;
  patch(ctx, { error: null, status: null, info: null, checking: true });
  const result = await ctx.services.updates.checkForUpdate(isCapturing(ctx.store.getState()));
  patch(ctx, { checking: false });
  if (result.error !== null) {
    patch(ctx, { error: result.error });
  } else if (result.update) {
    const info = infoOf(result.update);
    patch(ctx, {
      info,
      installed: false,
      available: info.version,
      status: `New version v${info.version} is available!`,
    });
  } else {
    patch(ctx, { status: kUpToDateStatus, available: null });
  }
}

export async function downloadAndInstall(ctx: ActionContext): Promise<void> {
  const s = ctx.store.getState();
  if (s.updates.downloading) return;
  if (isCapturing(s)) {
    patch(ctx, { error: kCapturingText });
    return;
  }
  patch(ctx, { error: null, downloading: true, progress: null });
  try {
    await ctx.services.updates.downloadAndInstallUpdate((downloaded, total) =>
      patch(ctx, { progress: { downloaded, total } }),
    );
    patch(ctx, { downloading: false, installed: true, available: null, status: kInstalledStatus });
  } catch (reason) {
    patch(ctx, { downloading: false, error: errorText(reason) });
  }
}

export async function restartApplication(ctx: ActionContext): Promise<void> {
  try {
    await ctx.services.updates.restartApplication();
  } catch (reason) {
    patch(ctx, { error: errorText(reason) });
  }
}

export function setOfflinePaths(ctx: ActionContext, paths: { installerPath?: string; sigPath?: string }): void {
  patch(ctx, paths);
}

export async function verifyOfflineBundle(ctx: ActionContext): Promise<void> {
  const { installerPath, sigPath } = ctx.store.getState().updates;
  patch(ctx, { offlineResult: null, offlineError: null });
  if (installerPath === "" || sigPath === "") {
    patch(ctx, { offlineError: kSpecifyBothText });
    return;
  }
  try {
    const answer = await ctx.services.updates.verifyOfflineBundle(installerPath, sigPath);
    if (answer.valid === true && typeof answer.installer_bytes === "number") {
      patch(ctx, { offlineResult: offlineVerifiedText(answer.installer_bytes) });
    } else {
      patch(ctx, { offlineError: "Unexpected answer from updates_verify_offline_bundle" });
    }
  } catch (reason) {
    patch(ctx, { offlineError: errorText(reason) });
  }
}

const isIdle = (s: AppState): boolean => !s.target.live && !isBusy(s);

/**
 * Mode "auto": checks at most once per 24 hours, only while the page is idle, and never downloads;
 * a found update sets the marker and the dialog's update info. Each automatic check stores its time
 * in `last_check_epoch`. Reads the policy at start and follows mode changes made in the dialog.
 * Answers the teardown. Outside the desktop shell nothing is scheduled.
 */
export function startAutoUpdateCheck(ctx: ActionContext): () => void {
  if (!ctx.services.bridge.isDesktopShell) return () => undefined;
  const clock = ctx.services.clock;
  let timer: number | null = null;
  let running = false;
  let stopped = false;

  const clear = (): void => {
    if (timer !== null) clock.clearTimeout(timer);
    timer = null;
  };

  const schedule = (): void => {
    clear();
    if (stopped || running) return;
    const s = ctx.store.getState();
    const decision = decideAutoCheck({
      mode: s.updates.policy.mode,
      lastCheckEpoch: s.updates.policy.last_check_epoch,
      nowMs: clock.now(),
      idle: isIdle(s),
    });
    if (decision.kind === "check") void run();
    else if (decision.kind === "wait") timer = clock.setTimeout(schedule, decision.delayMs);
  };

  const run = async (): Promise<void> => {
    running = true;
    const service = ctx.services.updates;
    // The time is taken first and kept in memory even when storing it fails, so neither a failing
    // check nor a failing store can cause another check before 24 hours have passed.
    const at = epochSeconds(clock.now());
    patch(ctx, (u) => ({ policy: { ...u.policy, last_check_epoch: at } }));
    try {
      // The service reads the stored policy again and refuses in mode "off".
      const result = await service.checkForUpdate(false);
      try {
        await service.setUpdatePolicy(ctx.store.getState().updates.policy);
      } catch {
        // Stored again after the next check.
      }
      if (result.update) {
        const info = infoOf(result.update);
        patch(ctx, (u) => (u.installed || u.downloading ? {} : { info, available: info.version }));
      }
    } finally {
      running = false;
      schedule();
    }
  };

  // Re-plan when the mode or the stored check time changes (the dialog's mode cards).
  let lastPolicy = ctx.store.getState().updates.policy;
  const unsubscribe = ctx.store.subscribe(() => {
    const policy = ctx.store.getState().updates.policy;
    if (policy.mode === lastPolicy.mode && policy.last_check_epoch === lastPolicy.last_check_epoch) return;
    lastPolicy = policy;
    schedule();
  });

  const begin = async (): Promise<void> => {
    try {
      const policy = await ctx.services.updates.getUpdatePolicy();
      if (!stopped) showReadPolicy(ctx, policy);
    } catch {
      // Without a readable policy nothing is scheduled until the dialog reads one.
    }
    schedule();
  };
  void begin();

  return () => {
    stopped = true;
    unsubscribe();
    clear();
  };
}
