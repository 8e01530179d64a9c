// The transports of the target panel, their settings, and the small rules around them: which
// client serves a transport, the endpoint defaults when the transport changes, the summary text of
// the top bar's Target button, and the capture progress percentage.

/** Which back-end link a transport drives, if any. */
export type LinkKind = "serial" | "tcp" | "none";

export interface TransportSpec {
  readonly id: string;
  /** Option text of the transport select. */
  readonly label: string;
  readonly link: LinkKind;
  /** Listed but never selectable. */
  readonly disabled: boolean;
}

/** In the order of the transport select: the one table every rule about a transport reads. */
export const kTransports = [
  { id: "DEMO_RTOS", label: "Cortex-M4 RTOS Simulator", link: "none", disabled: false },
  { id: "UART_SERIAL", label: "UART / ST-Link VCP (Serial)", link: "serial", disabled: false },
  { id: "SEGGER_RTT", label: "J-Link / OpenOCD RTT (TCP)", link: "tcp", disabled: false },
  { id: "USB_CDC", label: "USB streaming (not implemented)", link: "none", disabled: true },
  { id: "TCP_SOCKET", label: "TCP Socket Telemetry", link: "tcp", disabled: false },
] as const satisfies readonly TransportSpec[];

export type TransportId = (typeof kTransports)[number]["id"];

export const kInitialTransport: TransportId = "UART_SERIAL";
export const kRttDefaultEndpoint = "127.0.0.1:19021";
export const kTcpDefaultEndpoint = "127.0.0.1:4567";
export const kInitialEndpoint = kTcpDefaultEndpoint;

/** Baud choices of the serial transport; the frame format is always 8N1. */
export const kBaudRates: readonly number[] = [
  9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600, 1000000, 2000000, 3000000,
];
export const kDefaultBaudRate = 115200;

/** Time-out of a snapshot capture and of one live poll, and the pause between live polls. */
export const kSnapshotTimeoutMs = 2000;
export const kLivePollTimeoutMs = 1200;
export const kLivePauseMs = 800;

export function isTransportId(value: unknown): value is TransportId {
  return kTransports.some((t) => t.id === value);
}

export function linkOf(transport: TransportId): LinkKind {
  return kTransports.find((t) => t.id === transport)?.link ?? "none";
}

/** Serial, RTT or TCP: a transport with a link to real hardware. */
export function isHardwareTransport(transport: TransportId): boolean {
  return linkOf(transport) !== "none";
}

export function isTcpTransport(transport: TransportId): boolean {
  return linkOf(transport) === "tcp";
}

export function isSerialTransport(transport: TransportId): boolean {
  return linkOf(transport) === "serial";
}

/**
 * The endpoint text after a change to `transport`: a default of the other TCP transport (or an empty
 * text) becomes this transport's default; anything the user typed stays.
 */
export function endpointForTransport(transport: TransportId, endpointText: string): string {
  if (transport === "SEGGER_RTT" && (endpointText === "" || endpointText === kTcpDefaultEndpoint))
    return kRttDefaultEndpoint;
  if (transport === "TCP_SOCKET" && (endpointText === "" || endpointText === kRttDefaultEndpoint))
    return kTcpDefaultEndpoint;
  return endpointText;
}

/** The summary after "Target: " on the top bar's Target button. */
export function targetSummary(
  transport: TransportId,
  connected: boolean,
  portName: string,
  endpointText: string,
): string {
  if (connected) {
    if (isSerialTransport(transport)) return portName !== "" ? portName : "Serial connected";
    if (isTcpTransport(transport)) {
      const endpoint = endpointText.trim();
      if (endpoint !== "") return endpoint;
      return transport === "SEGGER_RTT" ? "RTT connected" : "TCP connected";
    }
  }
  if (isHardwareTransport(transport)) return "Disconnected";
  return transport === "DEMO_RTOS" ? "Demo" : "Unavailable";
}

/** A capture's progress message: bytes received so far and, once a packet is located, the bytes needed. */
export interface CaptureProgress {
  received: number;
  expected: number | null;
}

/** Whole percent 0..100, or null while the total is unknown. */
export function captureProgressPercent(progress: CaptureProgress | null | undefined): number | null {
  if (!progress || progress.expected === null || progress.expected === 0) return null;
  return Math.min(100, Math.floor((progress.received / progress.expected) * 100));
}

/** Whether a value is a well-formed progress message (messages come from outside the page). */
export function isCaptureProgress(value: unknown): value is CaptureProgress {
  if (typeof value !== "object" || value === null) return false;
  const v = value as Record<string, unknown>;
  const count = (x: unknown): boolean => typeof x === "number" && Number.isFinite(x) && x >= 0;
  return count(v.received) && (v.expected === null || count(v.expected));
}
