// What the Target menu derives from the state: the chosen transport's row, whether the link's settings
// are locked, the Connect button's text, the endpoint field's hint, the port select's options, the
// probe detected on the chosen serial port, whether to say that no serial port is listed, and the
// Target button's summary.

import { isBusy } from "../../core/reasons.ts";
import type { AppState } from "../../core/state.ts";
import { memoByRef } from "../../model/base/memo.ts";
import { detectProbeType, usbIdsText } from "../../model/target/ports.ts";
import type { PortInfo } from "../../model/target/ports.ts";
import { targetSummary, transportSpec } from "../../model/target/transports.ts";
import type { LinkedTransportSpec, TcpTransportSpec, Transport } from "../../model/target/transports.ts";

/** The chosen transport's row (the table's own object). */
export const selectTransportSpec = (s: AppState): Transport => transportSpec(s.target.transport);

/** The summary after "Target: " on the top bar's Target button. */
export const selectTargetSummary = (s: AppState): string =>
  targetSummary(s.target.transport, s.target.connected, s.target.portName, s.target.endpoint);

/** The link's settings (baud rate, port, endpoint) stay as they are while it is open or an operation runs. */
export const linkSettingsLocked = (s: AppState): boolean => s.target.connected || isBusy(s);

/** The Connect button's text: Disconnect while connected, else the transport's own. */
export function connectText(spec: LinkedTransportSpec, connected: boolean): string {
  return connected ? "Disconnect" : spec.connect;
}

/** The line under the endpoint field: the transport's default endpoint and who listens there. */
export function endpointHint(spec: TcpTransportSpec): string {
  return `Default ${spec.defaultEndpoint} (${spec.servers}).`;
}

/** One option of a select: its value, its text, and whether it is listed but never selectable. */
export interface SelectOption {
  value: string | number;
  label: string;
  disabled?: boolean;
}

/** The port select's options: the empty choice, then the listed ports by their labels. */
const portOptions = memoByRef((ports: readonly PortInfo[]): SelectOption[] => [
  { value: "", label: "Select serial port" },
  ...ports.map((p) => ({ value: p.name, label: p.label })),
]);

export const selectPortOptions = (s: AppState): SelectOption[] => portOptions(s.target.ports);

export function selectSelectedPort(s: AppState): PortInfo | null {
  return s.target.ports.find((p) => p.name === s.target.portName) ?? null;
}

/** A probe detected on a port: its type, and after it its USB ids and serial number where known. */
export interface ProbeHint {
  type: string;
  /** " (VVVV:PPPP) · SN …", each part present when known; "" when neither is. */
  details: string;
}

/** The probe detected on the chosen port; null without a port, without a detected probe, or outside the desktop shell. */
export function probeHint(port: PortInfo | null, isDesktopShell: boolean): ProbeHint | null {
  if (!port || !isDesktopShell) return null;
  const type = detectProbeType(port);
  if (!type) return null;
  const ids = usbIdsText(port);
  return { type, details: `${ids ? ` ${ids}` : ""}${port.serialNumber ? ` · SN ${port.serialNumber}` : ""}` };
}

/** Whether the menu says that no serial port is listed: in the desktop shell, idle, with no link and none listed. */
export function noPortsListed(s: AppState, isDesktopShell: boolean): boolean {
  return isDesktopShell && !isBusy(s) && !s.target.connected && s.target.ports.length === 0;
}
