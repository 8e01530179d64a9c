// The target actions: connect and disconnect, capture, live capture, the two target commands, the
// port refresh, the Target menu's fields and its transport choice.

import { defineAction } from "../../core/actions.ts";
import {
  busyReason,
  connectReason,
  liveReason,
  portsRefreshReason,
  targetReason,
  transportReason,
} from "../../core/reasons.ts";
import { captureSnapshot, toggleLiveCapture } from "../../controllers/capture.ts";
import {
  changeTransport,
  refreshPortList,
  sendTargetCommand,
  setBaudRate,
  setEndpointText,
  setPortName,
  toggleTargetConnection,
} from "../../controllers/target.ts";
import type { TransportId } from "../../model/target/transports.ts";

export function createTargetActions(isDesktopShell: boolean) {
  return [
    defineAction({
      id: "target-connect",
      group: "Action",
      title: (s) => (s.target.connected ? "Disconnect hardware target" : "Connect hardware target"),
      keywords: "com port uart rtt tcp connect disconnect",
      paletteRank: 1,
      disabledReason: (s) => connectReason(s, isDesktopShell),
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
      disabledReason: (s) => portsRefreshReason(s, isDesktopShell),
      run: (ctx) => refreshPortList(ctx, true),
    }),
    // The Target menu's fields; each edit is refused while a link is open.
    defineAction({
      id: "target-endpoint",
      group: "Action",
      title: () => "Edit the target endpoint",
      disabledReason: () => null,
      run: (ctx, endpoint: string) => setEndpointText(ctx, endpoint),
    }),
    defineAction({
      id: "target-baud",
      group: "Action",
      title: () => "Choose the baud rate",
      disabledReason: () => null,
      run: (ctx, baudRate: number) => setBaudRate(ctx, baudRate),
    }),
    defineAction({
      id: "target-port",
      group: "Action",
      title: () => "Choose the serial port",
      disabledReason: () => null,
      run: (ctx, portName: string) => setPortName(ctx, portName),
    }),
    // The Target menu's transport select.
    defineAction({
      id: "transport-choose",
      group: "Action",
      title: () => "Choose the transport",
      disabledReason: transportReason,
      run: (ctx, transport: TransportId) => changeTransport(ctx, transport),
    }),
  ];
}
