// Disabled reasons shared by many actions.

import type { AppState } from "./state.ts";

/** An import or a target operation runs. */
export function busyReason(s: AppState): string | null {
  if (s.imports.pending !== null) return "File import in progress";
  if (s.target.operation !== null) return "Target operation in progress";
  return null;
}

/** Target commands: a connected link, not live, nothing else running. */
export function targetReason(s: AppState): string | null {
  if (!s.target.connected) return "Connect to a hardware target first";
  if (s.target.live) return "Stop capture first";
  return busyReason(s);
}

export function snapshotReason(s: AppState): string | null {
  return s.session.currentDump === null ? "Load or capture a snapshot first" : null;
}
