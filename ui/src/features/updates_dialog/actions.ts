// The updates dialog: the entry that opens it (More menu and palette) and the dialog's own controls.

import {
  checkForUpdates,
  chooseUpdateMode,
  closeUpdatesDialog,
  downloadAndInstall,
  openUpdatesDialog,
  restartApplication,
  setOfflinePaths,
  verifyOfflineBundle,
} from "../../controllers/updates.ts";
import { UPDATE_MODES } from "../../model/updates/update_policy.ts";
import { defineAction } from "../../core/actions.ts";
import { isCapturing } from "../../core/reasons.ts";

const modeActions = UPDATE_MODES.map((mode) =>
  defineAction({
    id: `updates-mode-${mode}`,
    group: "Action",
    title: () => `Update mode ${mode}`,
    disabledReason: () => null,
    run: (ctx) => chooseUpdateMode(ctx, mode),
  }),
);

export const updatesActions = [
  defineAction({
    id: "check-updates",
    group: "Action",
    title: () => "Check for software updates...",
    keywords: "updater update upgrade release maintenance air-gap version",
    paletteRank: 10,
    disabledReason: () => null,
    run: (ctx) => openUpdatesDialog(ctx),
  }),
  defineAction({
    id: "updates-close",
    group: "Action",
    title: () => "Close",
    disabledReason: () => null,
    run: closeUpdatesDialog,
  }),
  ...modeActions,
  defineAction({
    id: "updates-check",
    group: "Action",
    title: (s) => (s.updates.checking ? "Checking..." : "Check for Updates"),
    disabledReason: (s) =>
      s.updates.checking
        ? "Checking for updates"
        : isCapturing(s)
          ? "Blocked during live capture"
          : s.updates.policy.mode === "off"
            ? "Updates are disabled"
            : null,
    run: checkForUpdates,
  }),
  defineAction({
    id: "updates-download",
    group: "Action",
    title: (s) => (s.updates.downloading ? "Downloading & Verifying..." : "Download & Install Update"),
    disabledReason: (s) =>
      s.updates.downloading ? "Download in progress" : isCapturing(s) ? "Blocked during live capture" : null,
    run: downloadAndInstall,
  }),
  defineAction({
    id: "updates-restart",
    group: "Action",
    title: () => "Restart Now",
    disabledReason: () => null,
    run: restartApplication,
  }),
  defineAction({
    id: "updates-verify",
    group: "Action",
    title: () => "Verify Signature",
    disabledReason: (s) => (s.updates.installerPath === "" || s.updates.sigPath === "" ? "Enter both paths" : null),
    run: verifyOfflineBundle,
  }),
  defineAction({
    id: "updates-paths",
    group: "Action",
    title: () => "Edit the offline bundle paths",
    disabledReason: () => null,
    run: (ctx, paths: { installerPath?: string; sigPath?: string }) => setOfflinePaths(ctx, paths),
  }),
];
