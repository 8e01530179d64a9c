// The target actions: connect and disconnect, capture, live capture, the two target commands, the
// port refresh, the Target menu's open request and the transport choices.

import { defineAction } from "../../core/actions.ts";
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
import { isHardwareTransport, isTcpTransport } from "../../model/target/transports.ts";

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

export function createTargetActions(isDesktopShell: boolean) {
  return [
    defineAction({
      id: "target-open",
      group: "Action",
      title: () => "Open Target Menu",
      disabledReason: () => null,
      run: openTargetMenu,
    }),
    defineAction({
      id: "target-connect",
      group: "Action",
      title: (s) => (s.target.connected ? "Disconnect hardware target" : "Connect hardware target"),
      keywords: "com port uart rtt tcp connect disconnect",
      paletteRank: 1,
      disabledReason: connectReason(isDesktopShell),
      run: toggleTargetConnection,
    }),
    defineAction({
      id: "target-disconnect",
      group: "Action",
      title: () => "Disconnect hardware target",
      visible: (s) => s.target.connected,
      disabledReason: (s) => busyReason(s) ?? (s.target.connected ? null : "No target is connected"),
      run: toggleTargetConnection,
    }),
    defineAction({
      id: "capture",
      group: "Action",
      title: () => "Capture hardware snapshot",
      keywords: "prof-dump serial",
      paletteRank: 2,
      disabledReason: targetReason,
      run: captureSnapshot,
    }),
    defineAction({
      id: "live-toggle",
      group: "Action",
      title: (s) => (s.target.live ? "Stop live capture" : "Start live capture"),
      paletteRank: 3,
      disabledReason: liveReason,
      run: toggleLiveCapture,
    }),
    defineAction({
      id: "target-status",
      group: "Action",
      title: () => "Query target status",
      keywords: "prof-status",
      paletteRank: 4,
      disabledReason: targetReason,
      run: (ctx) => sendTargetCommand(ctx, "prof-status"),
    }),
    defineAction({
      id: "target-reset",
      group: "Action",
      title: () => "Reset hardware counters…",
      keywords: "prof-reset",
      paletteRank: 5,
      disabledReason: targetReason,
      run: (ctx) => sendTargetCommand(ctx, "prof-reset"),
    }),
    defineAction({
      id: "ports-refresh",
      group: "Action",
      title: () => "Refresh serial ports",
      disabledReason: (s) =>
        !isDesktopShell ? kNeedsDesktop : s.target.connected ? "Disconnect first" : busyReason(s),
      run: (ctx) => refreshPortList(ctx, true),
    }),
    // The Target menu's transport select.
    defineAction({
      id: "transport-choose",
      group: "Action",
      title: () => "Choose the transport",
      disabledReason: (s) =>
        busyReason(s) ?? (s.target.live ? "Stop capture first" : s.target.connected ? "Disconnect first" : null),
      run: (ctx, transport: Transport) => changeTransport(ctx, transport),
    }),
  ];
}
