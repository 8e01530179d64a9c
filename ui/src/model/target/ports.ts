// Serial ports as the back end lists them: the probe type the page shows, and the port chosen
// after a refresh.

export type ProbeType = "ST-LINK" | "J-LINK" | "CMSIS-DAP" | "USB-UART";

/** One listed serial port; optional members are absent when unknown. */
export interface PortInfo {
  name: string;
  label: string;
  probeType?: string;
  vid?: number;
  pid?: number;
  serialNumber?: string;
  manufacturer?: string;
  product?: string;
}

const kProbeTypes: readonly ProbeType[] = ["ST-LINK", "J-LINK", "CMSIS-DAP", "USB-UART"];

function isProbeType(value: unknown): value is ProbeType {
  return kProbeTypes.includes(value as ProbeType);
}

/**
 * The probe type of a port: the back end's when it gave one, else by vendor id or by words in the
 * label, manufacturer and product; a port with neither a vendor id nor "usb" in them has none.
 */
export function detectProbeType(port: PortInfo): ProbeType | null {
  if (isProbeType(port.probeType)) return port.probeType;
  const text = [port.label ?? "", port.manufacturer ?? "", port.product ?? ""].join(" ").toLowerCase();
  const vid = port.vid;
  const has = (...words: string[]): boolean => words.some((w) => text.includes(w));
  if (vid === 0x0483 || has("st-link", "stlink")) return "ST-LINK";
  if (vid === 0x1366 || has("j-link", "jlink", "segger")) return "J-LINK";
  if (vid === 0x0d28 || vid === 0x1fc9 || vid === 0x2e8a || has("cmsis-dap", "daplink", "mcu-link", "picoprobe"))
    return "CMSIS-DAP";
  if (vid !== undefined || has("usb")) return "USB-UART";
  return null;
}

function rank(type: ProbeType | null): number {
  return type === null ? 99 : kProbeTypes.indexOf(type);
}

/**
 * The port to select after a refresh: the current one while it is still listed, else the
 * best-ranked probe (ties by name in the user's collation), else "" for an empty list.
 */
export function chooseDefaultPort(ports: readonly PortInfo[], current: string, locale?: string): string {
  if (ports.length === 0) return "";
  if (current !== "" && ports.some((p) => p.name === current)) return current;
  const collator = new Intl.Collator(locale);
  const ordered = ports
    .map((port) => ({ port, rank: rank(detectProbeType(port)) }))
    .sort((a, b) => a.rank - b.rank || collator.compare(a.port.name, b.port.name));
  return (ordered[0] as { port: PortInfo }).port.name;
}

/** "ST-LINK" hint details: "(0483:374B)" when both ids are known, "" otherwise. */
export function usbIdsText(port: PortInfo): string {
  if (port.vid === undefined || port.pid === undefined) return "";
  const hex4 = (n: number): string => (n & 0xffff).toString(16).toUpperCase().padStart(4, "0");
  return `(${hex4(port.vid)}:${hex4(port.pid)})`;
}

/** A port record from the back end as the page keeps it (null members dropped), or null when malformed. */
export function toPortInfo(value: unknown): PortInfo | null {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return null;
  const v = value as Record<string, unknown>;
  if (typeof v.name !== "string" || typeof v.label !== "string") return null;
  const port: PortInfo = { name: v.name, label: v.label };
  const text = (x: unknown): x is string => typeof x === "string";
  const id = (x: unknown): x is number => typeof x === "number" && Number.isInteger(x) && x >= 0 && x <= 0xffff;
  if (text(v.probeType)) port.probeType = v.probeType;
  if (id(v.vid)) port.vid = v.vid;
  if (id(v.pid)) port.pid = v.pid;
  if (text(v.serialNumber)) port.serialNumber = v.serialNumber;
  if (text(v.manufacturer)) port.manufacturer = v.manufacturer;
  if (text(v.product)) port.product = v.product;
  return port;
}
