// The one formatter for cycle values on screen, and the labels of the eight latency buckets.

/** How cycle values are shown; never changes a stored value. */
export type DisplayUnit = "cycles" | "us" | "ms";

export const DISPLAY_UNITS: readonly DisplayUnit[] = ["cycles", "us", "ms"];

export function isDisplayUnit(value: unknown): value is DisplayUnit {
  return value === "cycles" || value === "us" || value === "ms";
}

export interface LatencyBucket {
  label: string;
  minCycles: number;
  /** Null for the last bucket, which has no fixed upper edge. */
  maxCycles: number | null;
}

export const LATENCY_BUCKETS: readonly LatencyBucket[] = [
  { label: "0..15c", minCycles: 0, maxCycles: 15 },
  { label: "16..63c", minCycles: 16, maxCycles: 63 },
  { label: "64..255c", minCycles: 64, maxCycles: 255 },
  { label: "256..1Kc", minCycles: 256, maxCycles: 1023 },
  { label: "1K..4Kc", minCycles: 1024, maxCycles: 4095 },
  { label: "4K..16Kc", minCycles: 4096, maxCycles: 16383 },
  { label: "16K..64Kc", minCycles: 16384, maxCycles: 65535 },
  { label: "≥64Kc", minCycles: 65536, maxCycles: null },
];

const kTimeUnavailable = " (time unavailable)";

// Digit grouping follows the web view's default locale.
const wholeFormat = new Intl.NumberFormat(undefined, { maximumFractionDigits: 0 });
const oneDecimalFormat = new Intl.NumberFormat(undefined, { maximumFractionDigits: 1 });

/** A clock frequency in Hz is usable when it is a finite number above 0. */
export function isUsableFrequency(frequency: number): boolean {
  return Number.isFinite(frequency) && frequency > 0;
}

/** Digits grouped by the locale, no fraction (Intl rounding: halves away from zero). */
export function formatWhole(value: number): string {
  return wholeFormat.format(value);
}

/** Rounds halves up, groups digits by the locale; what rounds to zero reads 0, never -0. */
function groupedWhole(value: number): string {
  return formatWhole(Math.round(value) + 0);
}

/** `value` cycles as microseconds or milliseconds at `frequency` Hz (which must be usable). */
export function formatDuration(value: number, unit: "us" | "ms", frequency: number): string {
  const perMicrosecond = frequency / 1_000_000;
  if (unit === "us") {
    const t = value / perMicrosecond;
    return (t >= 1000 ? oneDecimalFormat.format(t) : t.toFixed(2)) + " µs";
  }
  const t = value / (perMicrosecond * 1000);
  return (t >= 100 ? oneDecimalFormat.format(t) : t.toFixed(3)) + " ms";
}

/** Every cycle value the page shows: cycles, or a time when the frequency allows it. */
export function formatCycles(value: number, unit: DisplayUnit, frequency: number): string {
  const cycles = groupedWhole(value) + " c";
  if (unit === "cycles") return cycles;
  if (!isUsableFrequency(frequency)) return cycles + kTimeUnavailable;
  return formatDuration(value, unit, frequency);
}

function withoutUnit(text: string): string {
  const blank = text.lastIndexOf(" ");
  return blank < 0 ? text : text.slice(0, blank);
}

/** The label of histogram bucket `index` in the display unit ("B{index}" for no such bucket). */
export function formatBucketLabel(index: number, unit: DisplayUnit, frequency: number): string {
  const bucket = LATENCY_BUCKETS[index];
  if (!bucket) return `B${index}`;
  if (unit === "cycles") return bucket.label;
  if (!isUsableFrequency(frequency)) return bucket.label + kTimeUnavailable;
  const u = unit === "ms" ? "ms" : "us";
  if (bucket.maxCycles === null) return "≥" + formatDuration(bucket.minCycles, u, frequency);
  return (
    withoutUnit(formatDuration(bucket.minCycles, u, frequency)) + ".." + formatDuration(bucket.maxCycles, u, frequency)
  );
}
