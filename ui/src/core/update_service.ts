// The page's update service over the shell: the policy, the updater's check and install, restart,
// and the offline bundle check. A service of the page (one per services container): it keeps the
// release the last check found, which an install hands back.

import { errorText } from "../bridge/client.ts";
import { callCommand } from "../bridge/commands.ts";
import type { OfflineBundleValidation, UpdateDescriptor, UpdateDownloadEvent } from "../bridge/commands.ts";
import type { Bridge } from "../bridge/types.ts";
import { checkEpochOf, defaultUpdatePolicy, isUpdateMode } from "../model/updates/update_policy.ts";
import type { UpdatePolicy } from "../model/updates/update_policy.ts";

export const kNotDesktopText = "Updates are only available in the native desktop application.";
export const kCapturingText = "Cannot check or apply updates during an active acquisition or capture session.";
export const kDisabledText = "Updates are disabled by system/enterprise policy.";
export const kNoUpdateText = "No active update available to download.";
export const kOfflineNotDesktopText = "Offline bundle verification requires the native desktop application.";

export interface CheckResult {
  updateAvailable: boolean;
  update: UpdateDescriptor | null;
  error: string | null;
}

/** A policy answered by the back end, with every field checked; anything else is refused. */
function checkedPolicy(value: UpdatePolicy): UpdatePolicy {
  const endpoint = value.custom_endpoint;
  const last = checkEpochOf(value.last_check_epoch);
  if (
    !isUpdateMode(value.mode) ||
    typeof value.channel !== "string" ||
    !(endpoint === null || endpoint === undefined || typeof endpoint === "string") ||
    last === undefined
  ) {
    throw "Unexpected answer from updates_get_policy";
  }
  return {
    mode: value.mode,
    channel: value.channel,
    custom_endpoint: endpoint ?? null,
    last_check_epoch: last,
  };
}

export class UpdateService {
  /** The release the last successful check answered; never released by the page. */
  private current: UpdateDescriptor | null = null;

  constructor(private readonly bridge: Bridge) {}

  async getUpdatePolicy(): Promise<UpdatePolicy> {
    if (!this.bridge.isDesktopShell) return defaultUpdatePolicy();
    return checkedPolicy(await callCommand(this.bridge, "updates_get_policy", {}));
  }

  async setUpdatePolicy(policy: UpdatePolicy): Promise<UpdatePolicy> {
    if (!this.bridge.isDesktopShell) return policy;
    return callCommand(this.bridge, "updates_set_policy", { policy });
  }

  async checkForUpdate(capturing: boolean): Promise<CheckResult> {
    const refuse = (error: string): CheckResult => ({ updateAvailable: false, update: null, error });
    if (!this.bridge.isDesktopShell) return refuse(kNotDesktopText);
    if (capturing) return refuse(kCapturingText);
    try {
      const policy = await this.getUpdatePolicy();
      if (policy.mode === "off") return refuse(kDisabledText);
      const update = await callCommand(this.bridge, "updater_check", {});
      this.current = update;
      return { updateAvailable: update !== null, update, error: null };
    } catch (reason) {
      return refuse(errorText(reason));
    }
  }

  /** Downloads, verifies and installs the current update; `onProgress` gets bytes so far and total. */
  async downloadAndInstallUpdate(onProgress: (downloaded: number, total: number) => void): Promise<void> {
    const update = this.current;
    if (!this.bridge.isDesktopShell || update === null) throw kNoUpdateText;
    let downloaded = 0;
    let total = 0;
    const onEvent = this.bridge.channel<UpdateDownloadEvent>((message) => {
      switch (message.event) {
        case "Started": {
          const length = message.data?.contentLength;
          total = typeof length === "number" && length > 0 ? length : 0;
          break;
        }
        case "Progress": {
          const chunk = message.data?.chunkLength;
          if (typeof chunk === "number" && chunk > 0) downloaded += chunk;
          break;
        }
        case "Finished":
          break;
        default:
          return;
      }
      onProgress(downloaded, total);
    });
    await callCommand(this.bridge, "updater_download_and_install", { update, onEvent });
  }

  async restartApplication(): Promise<void> {
    await callCommand(this.bridge, "process_restart", {});
  }

  async verifyOfflineBundle(installerPath: string, sigPath: string): Promise<OfflineBundleValidation> {
    if (!this.bridge.isDesktopShell) throw kOfflineNotDesktopText;
    return callCommand(this.bridge, "updates_verify_offline_bundle", {
      installerPath,
      sigPath,
      expectedPubkeyStr: null,
    });
  }
}
