// The transports of the target panel, their settings, and the small rules around them: which
// client serves a transport, the endpoint defaults when the transport changes, the summary text of
// the top bar's Target button, and the capture progress percentage. What a transport says (its
// button, field, summary and status texts) is a column of its row.

/** Which back-end link a transport drives, if any. */
export type LinkKind = "serial" | "tcp" | "none";

interface TransportRow {
  readonly id: string;
  /** Option text of the transport select. */
  readonly label: string;
  /** Listed but never selectable. */
  readonly disabled: boolean;
}

/** A transport without a link to hardware: the simulator, or one not implemented. */
interface UnlinkedTransportSpec extends TransportRow {
  readonly link: "none";
  /** The Target button's summary. */
  readonly summary: string;
  /** The Target menu's note under its fields, if any. */
  readonly note: string | null;
}

interface LinkRow extends TransportRow {
  /** The Target menu's Connect button. */
  readonly connect: string;
  /** The Target button's summary while connected, when no port or endpoint is there to name. */
  readonly connectedSummary: string;
  /** Why live capture cannot start without the link: the status after "Cannot start live capture: ". */
  readonly notConnected: string;
  /** The status line once the page closed the link. */
  readonly closed: string;
}

interface SerialTransportSpec extends LinkRow {
  readonly link: "serial";
}

export interface TcpTransportSpec extends LinkRow {
  readonly link: "tcp";
  /** The target the connected status names: "Connected to {target} target on {endpoint}.". */
  readonly target: string;
  /** The endpoint field's label. */
  readonly endpointLabel: string;
  /** The endpoint the field takes when this transport is chosen, and its placeholder. */
  readonly defaultEndpoint: string;
  /** The servers that listen on the default endpoint, named under the field. */
  readonly servers: string;
}

export type LinkedTransportSpec = SerialTransportSpec | TcpTransportSpec;
export type TransportSpec = UnlinkedTransportSpec | LinkedTransportSpec;

export const kRttDefaultEndpoint = "127.0.0.1:19021";
export const kTcpDefaultEndpoint = "127.0.0.1:4567";
const kTcpClosed = "Target TCP/RTT connection closed.";

/** In the order of the transport select: the one table every rule about a transport reads. */
export const kTransports = [
  {
    id: "DEMO_RTOS",
    label: "Cortex-M4 RTOS Simulator",
    link: "none",
    disabled: false,
    summary: "Demo",
    note: "Simulator only. Select Serial, RTT, or TCP to capture hardware.",
  },
  {
    id: "UART_SERIAL",
    label: "UART / ST-Link VCP (Serial)",
    link: "serial",
    disabled: false,
    connect: "Connect COM",
    connectedSummary: "Serial connected",
    notConnected: 'Serial port is not connected. Click "Connect COM" first.',
    closed: "Target serial port disconnected.",
  },
  {
    id: "SEGGER_RTT",
    label: "J-Link / OpenOCD RTT (TCP)",
    link: "tcp",
    disabled: false,
    connect: "Connect RTT",
    connectedSummary: "RTT connected",
    notConnected: "RTT target is not connected.",
    closed: kTcpClosed,
    target: "SEGGER RTT / OpenOCD",
    endpointLabel: "RTT TCP server (host:port)",
    defaultEndpoint: kRttDefaultEndpoint,
    servers: "JLinkGDBServer / JLinkRTTLogger / OpenOCD RTT server",
  },
  {
    id: "USB_CDC",
    label: "USB streaming (not implemented)",
    link: "none",
    disabled: true,
    summary: "Unavailable",
    note: null,
  },
  {
    id: "TCP_SOCKET",
    label: "TCP Socket Telemetry",
    link: "tcp",
    disabled: false,
    connect: "Connect TCP",
    connectedSummary: "TCP connected",
    notConnected: "TCP target is not connected.",
    closed: kTcpClosed,
    target: "TCP socket",
    endpointLabel: "Target TCP endpoint (host:port)",
    defaultEndpoint: kTcpDefaultEndpoint,
    servers: "talmerin / Renode / QEMU",
  },
] as const satisfies readonly TransportSpec[];

/** A row of the table as typed there: its id is a `TransportId`. */
export type Transport = (typeof kTransports)[number];
export type LinkedTransport = Extract<Transport, LinkedTransportSpec>;
export type TransportId = Transport["id"];

export const kInitialTransport: TransportId = "UART_SERIAL";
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

/** The row of `transport`. */
export function transportSpec(transport: TransportId): Transport {
  const spec = kTransports.find((t) => t.id === transport);
  if (spec === undefined) throw new Error(`No transport ${transport}`);
  return spec;
}

/**
 * The row of the link that serves `transport`: its own, or the serial transport's for a transport
 * without a link (the page's serial client serves it, and a connect opens the serial link).
 */
export function linkedTransport(transport: TransportId): LinkedTransport {
  const spec = transportSpec(transport);
  if (spec.link !== "none") return spec;
  const serial = kTransports.find((t): t is Extract<Transport, { link: "serial" }> => t.link === "serial");
  if (serial === undefined) throw new Error("No serial transport");
  return serial;
}

export function linkOf(transport: TransportId): LinkKind {
  return transportSpec(transport).link;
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
  const spec = transportSpec(transport);
  if (spec.link !== "tcp") return endpointText;
  const isDefault = kTransports.some((t) => t.link === "tcp" && t.defaultEndpoint === endpointText);
  return endpointText === "" || isDefault ? spec.defaultEndpoint : endpointText;
}

/** The summary after "Target: " on the top bar's Target button. */
export function targetSummary(
  transport: TransportId,
  connected: boolean,
  portName: string,
  endpointText: string,
): string {
  const spec = transportSpec(transport);
  if (spec.link === "none") return spec.summary;
  if (!connected) return "Disconnected";
  const named = spec.link === "serial" ? portName : endpointText.trim();
  return named !== "" ? named : spec.connectedSummary;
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
