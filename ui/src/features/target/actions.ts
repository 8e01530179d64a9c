// The target actions: connect and disconnect, capture, live capture, the two target commands, the
// port refresh, the Target menu's open request and the transport choices.

import type { ActionContext, ActionSpec } from "../../core/actions.ts";
import { busyReason, targetReason } from "../../core/reasons.ts";
import type { AppState, Transport } from "../../core/state.ts";
import { captureSnapshot, toggleLiveCapture } from "../../controllers/capture.ts";
import {
  changeTransport,
  openTargetMenu,
  refreshPortList,
  sendTargetCommand,
  toggleTargetConnection,
} from "../../controllers/target.ts";
import { isHardwareTransport, isTcpTransport, kTransports } from "../../model/target/transports.ts";

const kNeedsDesktop = "Target connections require the desktop app";

function connectReason(isDesktopShell: boolean) {
  return (s: AppState): string | null => {
    const busy = busyReason(s);
    if (busy) return busy;
    if (!isDesktopShell) return kNeedsDesktop;
    if (s.target.connected) return null;
    const transport = s.target.transport;
    if (!isHardwareTransport(transport)) return "Select Serial, RTT, or TCP transport in Target";
    if (transport === "UART_SERIAL" && s.target.portName === "") return "Select a serial port in Target";
    if (isTcpTransport(transport) && s.target.endpoint.trim() === "") return "Enter a TCP endpoint in Target";
    return null;
  };
}

function liveReason(s: AppState): string | null {
  if (s.target.live) return null;
  const busy = busyReason(s);
  if (busy) return busy;
  const transport = s.target.transport;
  if (isHardwareTransport(transport)) return s.target.connected ? null : "Connect to a hardware target first";
  return transport === "DEMO_RTOS" ? null : "Transport not implemented";
}

/** The transport select's choices: one action per selectable transport, run by the Target menu. */
export function transportActionId(transport: Transport): string {
  return `transport-${transport}`;
}

export function createTargetActions(isDesktopShell: boolean): ActionSpec[] {
  const transportActions: ActionSpec[] = kTransports
    .filter((t) => !t.disabled)
    .map((t) => ({
      id: transportActionId(t.id),
      group: "Action",
      title: () => t.label,
      inPalette: false,
      disabledReason: (s: AppState) =>
        busyReason(s) ?? (s.target.live ? "Stop capture first" : s.target.connected ? "Disconnect first" : null),
      run: (ctx: ActionContext) => changeTransport(ctx, t.id),
    }));
  return [
    {
      id: "target-open",
      group: "Action",
      title: () => "Open Target Menu",
      inPalette: false,
      disabledReason: () => null,
      run: openTargetMenu,
    },
    {
      id: "target-connect",
      group: "Action",
      title: (s) => (s.target.connected ? "Disconnect hardware target" : "Connect hardware target"),
      keywords: "com port uart rtt tcp connect disconnect",
      disabledReason: connectReason(isDesktopShell),
      run: toggleTargetConnection,
    },
    {
      id: "target-disconnect",
      group: "Action",
      title: () => "Disconnect hardware target",
      inPalette: false,
      visible: (s) => s.target.connected,
      disabledReason: (s) => busyReason(s) ?? (s.target.connected ? null : "No target is connected"),
      run: toggleTargetConnection,
    },
    {
      id: "capture",
      group: "Action",
      title: () => "Capture hardware snapshot",
      keywords: "prof-dump serial",
      disabledReason: targetReason,
      run: captureSnapshot,
    },
    {
      id: "live-toggle",
      group: "Action",
      title: (s) => (s.target.live ? "Stop live capture" : "Start live capture"),
      disabledReason: liveReason,
      run: toggleLiveCapture,
    },
    {
      id: "target-status",
      group: "Action",
      title: () => "Query target status",
      keywords: "prof-status",
      disabledReason: targetReason,
      run: (ctx) => sendTargetCommand(ctx, "prof-status"),
    },
    {
      id: "target-reset",
      group: "Action",
      title: () => "Reset hardware counters…",
      keywords: "prof-reset",
      disabledReason: targetReason,
      run: (ctx) => sendTargetCommand(ctx, "prof-reset"),
    },
    {
      id: "ports-refresh",
      group: "Action",
      title: () => "Refresh serial ports",
      inPalette: false,
      disabledReason: (s) =>
        !isDesktopShell ? kNeedsDesktop : s.target.connected ? "Disconnect first" : busyReason(s),
      run: (ctx) => refreshPortList(ctx, true),
    },
    ...transportActions,
  ];
}
