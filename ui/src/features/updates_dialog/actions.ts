// The updates dialog: the entry that opens it (More menu and palette) and the dialog's own controls.

import {
  checkForUpdates,
  chooseUpdateMode,
  closeUpdatesDialog,
  downloadAndInstall,
  isCapturing,
  openUpdatesDialog,
  restartApplication,
  verifyOfflineBundle,
} from "../../controllers/updates.ts";
import { UPDATE_MODES } from "../../model/updates/update_policy.ts";
import type { ActionSpec } from "../../core/actions.ts";

const modeActions: ActionSpec[] = UPDATE_MODES.map((mode) => ({
  id: `updates-mode-${mode}`,
  group: "Action",
  title: () => `Update mode ${mode}`,
  inPalette: false,
  disabledReason: () => null,
  run: (ctx) => chooseUpdateMode(ctx, mode),
}));

export const updatesActions: ActionSpec[] = [
  {
    id: "check-updates",
    group: "Action",
    title: () => "Check for software updates...",
    keywords: "updater update upgrade release maintenance air-gap version",
    disabledReason: () => null,
    run: (ctx) => openUpdatesDialog(ctx),
  },
  {
    id: "updates-close",
    group: "Action",
    title: () => "Close",
    inPalette: false,
    disabledReason: () => null,
    run: closeUpdatesDialog,
  },
  ...modeActions,
  {
    id: "updates-check",
    group: "Action",
    title: (s) => (s.updates.checking ? "Checking..." : "Check for Updates"),
    inPalette: false,
    disabledReason: (s) =>
      s.updates.checking
        ? "Checking for updates"
        : isCapturing(s)
          ? "Blocked during live capture"
          : s.updates.policy.mode === "off"
            ? "Updates are disabled"
            : null,
    run: checkForUpdates,
  },
  {
    id: "updates-download",
    group: "Action",
    title: (s) => (s.updates.downloading ? "Downloading & Verifying..." : "Download & Install Update"),
    inPalette: false,
    disabledReason: (s) =>
      s.updates.downloading ? "Download in progress" : isCapturing(s) ? "Blocked during live capture" : null,
    run: downloadAndInstall,
  },
  {
    id: "updates-restart",
    group: "Action",
    title: () => "Restart Now",
    inPalette: false,
    disabledReason: () => null,
    run: restartApplication,
  },
  {
    id: "updates-verify",
    group: "Action",
    title: () => "Verify Signature",
    inPalette: false,
    disabledReason: (s) => (s.updates.installerPath === "" || s.updates.sigPath === "" ? "Enter both paths" : null),
    run: verifyOfflineBundle,
  },
];
