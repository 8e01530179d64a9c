// What the top bar and its status row derive from the state: whether the transport is hardware, the
// state pill, whether the status line is announced, the capture hint and the build badge's style.

import { captureBlocker, isBusy } from "../../core/reasons.ts";
import type { CaptureBlocker } from "../../core/reasons.ts";
import type { AppState } from "../../core/state.ts";
import type { BuildVerification } from "../../model/symbols/elf_identity.ts";
import { isHardwareTransport } from "../../model/target/transports.ts";

export const isHardware = (s: AppState): boolean => isHardwareTransport(s.target.transport);

/** The state pill: an operation, then live capture, then the link. */
export function pillText(s: AppState): string {
  if (s.target.operation !== null) return "BUSY";
  if (s.target.live) return "CAPTURING";
  if (s.target.connected) return "CONNECTED";
  return "READY";
}

/**
 * Whether assistive technology announces the status line: always, except while live capture runs and
 * the line still shows a poll's report, which changes with every poll.
 */
export function statusAnnounced(s: AppState): boolean {
  return !(s.target.live && s.feedback.status === s.feedback.livePollStatus);
}

const kCaptureHints: Record<CaptureBlocker, string> = {
  "no-link": "Connect a target to enable hardware capture.",
  live: "Stop live capture before taking a snapshot.",
  busy: "Wait for the current operation to finish.",
};

/**
 * Why a hardware capture cannot be taken now; null when it can. The blockers are the Capture
 * button's, but the hint names an operation under way before live capture: it tells what to wait
 * for first, where the button's reason tells what to undo.
 */
export function captureHint(s: AppState, isDesktopShell: boolean): string | null {
  if (!isDesktopShell) return "Hardware capture requires the desktop app.";
  const blocker = captureBlocker(s);
  if (blocker === null) return null;
  return kCaptureHints[blocker === "live" && isBusy(s) ? "busy" : blocker];
}

const kBuildBadges: Record<BuildVerification["state"], string> = {
  match: "badge-ok",
  mismatch: "badge-danger",
  unavailable: "badge-neutral",
};

export function buildBadgeClass(build: BuildVerification): string {
  return kBuildBadges[build.state];
}
