// The gate's threshold in percent, as the user enters it.

export const kDefaultGateThreshold = 15;
export const kMinGateThreshold = 1;
export const kMaxGateThreshold = 200;

/**
 * The threshold an entry in the gate field sets: an empty entry, one that is no number, or 0 sets the
 * default; other numbers are held to the field's bounds (a negative threshold would fail every
 * regressed edge).
 */
export function gateThresholdFromInput(text: string): number {
  const trimmed = text.trim();
  const value = Number(trimmed);
  if (trimmed === "" || !Number.isFinite(value) || value === 0) return kDefaultGateThreshold;
  return Math.min(kMaxGateThreshold, Math.max(kMinGateThreshold, value));
}
