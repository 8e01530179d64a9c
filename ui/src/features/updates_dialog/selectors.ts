// What the updates dialog derives from its state: the release it offers and the download's bar.

import { downloadFraction, formatDownloadProgress } from "../../model/updates/update_policy.ts";
import type { UpdateInfo, UpdatesState } from "../../model/updates/update_policy.ts";

/** The release a check found, while it is not installed yet; null otherwise. */
export function offeredRelease(u: UpdatesState): UpdateInfo | null {
  return u.info !== null && !u.installed ? u.info : null;
}

/** The download's bar while one runs: the megabytes text, the percent announced and the filled width. */
export interface DownloadBar {
  text: string;
  /** Whole percent, for assistive technology. */
  percent: number;
  /** The filled share as a CSS width. */
  width: string;
}

export function downloadBar(u: UpdatesState): DownloadBar | null {
  if (!u.downloading || u.progress === null) return null;
  const { downloaded, total } = u.progress;
  const fraction = downloadFraction(downloaded, total);
  return {
    text: formatDownloadProgress(downloaded, total),
    percent: Math.round(fraction * 100),
    width: `${fraction * 100}%`,
  };
}
