// Whether an action may run now: one selector per rule, answering why not (the disabled reason an
// action, a button's tooltip and the palette show) or null when it may. The controllers refuse by
// the same selectors, so a control and its flow never disagree.

import { exportMissing } from "../model/exports/export_formats.ts";
import type { ExportFormatId } from "../model/exports/export_formats.ts";
import { isHardwareTransport, isSerialTransport, isTcpTransport } from "../model/target/transports.ts";
import { selectExportRefusal } from "./selectors.ts";
import type { AppState } from "./state.ts";

/** An import or a target operation runs. */
export function busyReason(s: AppState): string | null {
  if (s.imports.pending !== null) return "File import in progress";
  if (s.target.operation !== null) return "Target operation in progress";
  return null;
}

/** An import or a target operation runs: the two exclude each other and most actions wait. */
export function isBusy(s: AppState): boolean {
  return busyReason(s) !== null;
}

/**
 * What keeps a capture and the target commands from running, in the order the user clears it: no
 * connected link, live capture, another operation.
 */
export type CaptureBlocker = "no-link" | "live" | "busy";

function linkBlocker(s: AppState): Exclude<CaptureBlocker, "busy"> | null {
  if (!s.target.connected) return "no-link";
  return s.target.live ? "live" : null;
}

/** Capture and the target commands need a connected link, live capture off and nothing else running. */
export function captureBlocker(s: AppState): CaptureBlocker | null {
  return linkBlocker(s) ?? (isBusy(s) ? "busy" : null);
}

const kLinkReasons = { "no-link": "Connect to a hardware target first", live: "Stop capture first" } as const;

/** The link is ready for a capture or a target command: connected, and live capture is off. */
export function targetLinkReason(s: AppState): string | null {
  const blocker = linkBlocker(s);
  return blocker === null ? null : kLinkReasons[blocker];
}

/** Capture and the target commands: a connected link, not live, nothing else running. */
export function targetReason(s: AppState): string | null {
  const blocker = captureBlocker(s);
  if (blocker === null) return null;
  return blocker === "busy" ? busyReason(s) : kLinkReasons[blocker];
}

export function snapshotReason(s: AppState): string | null {
  return s.session.currentDump === null ? "Load or capture a snapshot first" : null;
}

export const kNeedsDesktop = "Target connections require the desktop app";

/** Connect (or disconnect) the chosen transport. */
export function connectReason(s: AppState, isDesktopShell: boolean): string | null {
  const busy = busyReason(s);
  if (busy) return busy;
  if (!isDesktopShell) return kNeedsDesktop;
  if (s.target.connected) return null;
  const transport = s.target.transport;
  if (!isHardwareTransport(transport)) return "Select Serial, RTT, or TCP transport in Target";
  if (isSerialTransport(transport) && s.target.portName === "") return "Select a serial port in Target";
  if (isTcpTransport(transport) && s.target.endpoint.trim() === "") return "Enter a TCP endpoint in Target";
  return null;
}

/**
 * What keeps live capture from starting: another operation, a hardware transport without a link,
 * or a transport without a live source. Null when it may start, and while it runs (it may stop).
 */
export type LiveBlocker = "busy" | "no-link" | "no-source";

export function liveBlocker(s: AppState): LiveBlocker | null {
  if (s.target.live) return null;
  if (isBusy(s)) return "busy";
  const transport = s.target.transport;
  if (isHardwareTransport(transport)) return s.target.connected ? null : "no-link";
  return transport === "DEMO_RTOS" ? null : "no-source";
}

/** Start or stop live capture. */
export function liveReason(s: AppState): string | null {
  switch (liveBlocker(s)) {
    case "busy":
      return busyReason(s);
    case "no-link":
      return "Connect to a hardware target first";
    case "no-source":
      return "Transport not implemented";
    case null:
      return null;
  }
}

/** Change the transport or the link settings. */
export function transportReason(s: AppState): string | null {
  return busyReason(s) ?? (s.target.live ? "Stop capture first" : s.target.connected ? "Disconnect first" : null);
}

/** List the serial ports again. */
export function portsRefreshReason(s: AppState, isDesktopShell: boolean): string | null {
  return !isDesktopShell ? kNeedsDesktop : s.target.connected ? "Disconnect first" : busyReason(s);
}

/** Open a file from a picker. */
export function importReason(s: AppState): string | null {
  return isBusy(s) ? "Wait for the current operation before opening another file." : null;
}

/** Keep, select, rename, remove or clear history runs: not while acquisition or an operation runs. */
export function isHistoryLocked(s: AppState): boolean {
  return isBusy(s) || s.target.live;
}

/** Live capture or a target operation runs: update checks and installs are refused. */
export function isCapturing(s: AppState): boolean {
  return s.target.live || s.target.operation !== null;
}

/** Why the snapshot cannot be written in `format` now, in the words of the export actions. */
export function exportReason(s: AppState, format: ExportFormatId): string | null {
  switch (exportMissing(format, s.session.currentDump !== null, s.session.streamData !== null)) {
    case "snapshot":
      return snapshotReason(s);
    case "stream":
      return "Load a timeline stream first";
    case null:
      return selectExportRefusal(s, format) ?? exportRunningReason(s);
  }
}

/** One export at a time. */
export function exportRunningReason(s: AppState): string | null {
  return s.exports.running !== null ? "An export is being written" : null;
}
