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

/** From this time on (in its unit) a duration is grouped with at most one decimal. */
const kGroupedFrom = { us: 1000, ms: 100 } as const;

/** `value` cycles in microseconds or milliseconds at `frequency` Hz. */
function timeIn(value: number, unit: "us" | "ms", frequency: number): number {
  const perMicrosecond = frequency / 1_000_000;
  return unit === "us" ? value / perMicrosecond : value / (perMicrosecond * 1000);
}

/** `value` cycles as microseconds or milliseconds at `frequency` Hz (which must be usable). */
export function formatDuration(value: number, unit: "us" | "ms", frequency: number): string {
  const t = timeIn(value, unit, frequency);
  const grouped = t >= kGroupedFrom[unit];
  if (unit === "us") return (grouped ? oneDecimalFormat.format(t) : t.toFixed(2)) + " µs";
  return (grouped ? oneDecimalFormat.format(t) : t.toFixed(3)) + " ms";
}

/** Every cycle value the page shows: cycles, or a time when the frequency allows it. */
export function formatCycles(value: number, unit: DisplayUnit, frequency: number): string {
  const cycles = groupedWhole(value) + " c";
  if (unit === "cycles") return cycles;
  if (!isUsableFrequency(frequency)) return cycles + kTimeUnavailable;
  return formatDuration(value, unit, frequency);
}

/** The smallest and largest of `values`, nulls left out; null when none is left. */
export function valueRange(values: Iterable<number | null>): [number, number] | null {
  let range: [number, number] | null = null;
  for (const v of values) {
    if (v === null) continue;
    if (range === null) range = [v, v];
    else if (v < range[0]) range[0] = v;
    else if (v > range[1]) range[1] = v;
  }
  return range;
}

/**
 * Values from `min` to `max` among whose `formatCycles` texts is the longest of the range, for
 * sizing a column: the two ends and, where the larger end is a grouped time, a value of the same
 * whole part with the one decimal that the end itself may not show.
 */
function widestCycleValues(min: number, max: number, unit: DisplayUnit, frequency: number): number[] {
  const values = [min, max];
  if (unit === "cycles" || !isUsableFrequency(frequency)) return values;
  const t = timeIn(max, unit, frequency);
  if (t >= kGroupedFrom[unit] && Number.isFinite(t)) values.push((max / t) * (Math.floor(t) + 0.5));
  return values;
}

/**
 * For sizing a column of cycle values (nulls left out) shown through `text`, a `formatCycles` at
 * `unit` and `frequency` with or without a sign: the texts among which the column's longest is.
 */
export function widestCycleTexts(
  values: Iterable<number | null>,
  text: (value: number) => string,
  unit: DisplayUnit,
  frequency: number,
): string[] {
  const range = valueRange(values);
  return range === null ? [] : widestCycleValues(range[0], range[1], unit, frequency).map(text);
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
