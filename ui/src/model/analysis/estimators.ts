// Percentile and spread estimates from a record's eight-bucket cycle histogram, its minimum and its
// maximum. Results equal the back end's to the cycle: same bucket edges, same order of the
// floating-point operations, rounding half away from zero, limits applied in the same order.

/** A bucket counter at this value saturated on the target: the histogram has no usable shape. */
export const kSaturatedBucket = 0xffff;

/** Lowest cycles of each bucket; each ends one below the next, bucket 7 at the record's maximum. */
export const kBucketLow: readonly number[] = [0, 16, 64, 256, 1024, 4096, 16384, 65536];

const kU32Max = 4294967295;

/** Round half away from zero (all inputs here are non-negative), then limit to the u32 range. */
function roundToU32(value: number): number {
  if (!(value >= 0)) return 0; // also NaN
  if (value >= kU32Max) return kU32Max;
  return Math.round(value);
}

/** The sum of the eight bucket counts (a missing one counts as 0), and whether one of them saturated. */
function scanHistogram(counts: ArrayLike<number>): { total: number; saturated: boolean } {
  let total = 0;
  let saturated = false;
  for (let i = 0; i < 8; i++) {
    const c = counts[i] ?? 0;
    total += c;
    if (c === kSaturatedBucket) saturated = true;
  }
  return { total, saturated };
}

function bucketLow(i: number, minimum: number): number {
  return Math.max(kBucketLow[i] as number, minimum);
}

function bucketHigh(i: number, maximum: number): number {
  const high = i < 7 ? (kBucketLow[i + 1] as number) - 1 : maximum;
  return Math.min(high, maximum);
}

/**
 * Estimated cycles at `percentile` (0..100; NaN acts as 0) from the histogram; always within
 * [minimum, maximum]. A missing bucket counts as 0.
 */
export function estimatePercentile(
  counts: ArrayLike<number>,
  minimum: number,
  maximum: number,
  percentile: number,
): number {
  if (maximum <= minimum) return minimum;
  const fraction = Number.isFinite(percentile) ? Math.min(Math.max(percentile, 0), 100) / 100 : 0;
  const { total, saturated } = scanHistogram(counts);
  if (total === 0) return minimum;
  let estimate: number;
  if (saturated) {
    estimate = minimum + fraction * (maximum - minimum);
  } else {
    const target = fraction * total;
    let running = 0;
    let chosen = -1;
    for (let i = 0; i < 8; i++) {
      const c = counts[i] ?? 0;
      if (c === 0) continue;
      if (running + c >= target) {
        chosen = i;
        break;
      }
      running += c;
    }
    if (chosen < 0) return maximum;
    const count = counts[chosen] ?? 0;
    const lo = bucketLow(chosen, minimum);
    const hi = bucketHigh(chosen, maximum);
    const share = Math.min(Math.max((target - running) / count, 0), 1);
    estimate = hi < lo ? lo : lo + (hi - lo) * share;
  }
  return Math.min(Math.max(roundToU32(estimate), minimum), maximum);
}

/**
 * Estimated standard deviation in cycles: the spread of the occupied buckets' midpoints plus the
 * spread inside each clipped bucket. Falls back to the spread of the whole [minimum, maximum] range
 * when a bucket saturated, the mean is unusable, or the histogram contradicts the range.
 */
export function estimateSigma(counts: ArrayLike<number>, minimum: number, maximum: number, mean: number): number {
  if (maximum <= minimum) return 0;
  const { total, saturated } = scanHistogram(counts);
  if (total < 2) return 0;
  if (saturated || !Number.isFinite(mean) || mean < minimum || mean > maximum) return rangeSigma(minimum, maximum);
  // Histogram mean from the midpoints of the clipped occupied buckets.
  let weighted = 0;
  for (let i = 0; i < 8; i++) {
    const c = counts[i] ?? 0;
    if (c === 0) continue;
    const lo = bucketLow(i, minimum);
    const hi = bucketHigh(i, maximum);
    if (hi < lo) return rangeSigma(minimum, maximum); // the histogram contradicts the range
    weighted += c * ((lo + hi) / 2);
  }
  const m = weighted / total;
  let sum = 0;
  for (let i = 0; i < 8; i++) {
    const c = counts[i] ?? 0;
    if (c === 0) continue;
    const lo = bucketLow(i, minimum);
    const hi = bucketHigh(i, maximum);
    const d = (lo + hi) / 2 - m;
    const span = hi - lo + 1;
    sum += c * (d * d + (span * span - 1) / 12);
  }
  return roundToU32(Math.sqrt(sum / total));
}

/** The deviation of the integers minimum..maximum taken with equal weight. */
function rangeSigma(minimum: number, maximum: number): number {
  const width = maximum - minimum + 1;
  return roundToU32(Math.sqrt((width * width - 1) / 12));
}
