import fc from "fast-check";
import { describe, expect, it } from "vitest";

import { estimatePercentile, estimateSigma, kBucketLow } from "./estimators.ts";

const S = 0xffff;

describe("estimatePercentile", () => {
  it.each([
    { name: "worked example p50", counts: [4, 6], min: 5, max: 40, p: 50, want: 20 },
    { name: "worked example p99", counts: [4, 6], min: 5, max: 40, p: 99, want: 40 },
    { name: "single distinct duration", counts: [3, 9, 1], min: 70, max: 70, p: 99, want: 70 },
    { name: "max below min answers min", counts: [3], min: 70, max: 10, p: 50, want: 70 },
    { name: "empty histogram", counts: [], min: 5, max: 50, p: 99, want: 5 },
    {
      name: "saturated bucket uses the range",
      counts: [0, 0, 0, 0, S, 10],
      min: 1000,
      max: 100000,
      p: 50,
      want: 50500,
    },
    { name: "bucket 0 clipped empty", counts: [5], min: 20, max: 60, p: 50, want: 20 },
    { name: "buckets 6 and 7 p50", counts: [0, 0, 0, 0, 0, 0, 2, 8], min: 20000, max: 200000, p: 50, want: 115960 },
    { name: "buckets 6 and 7 p99", counts: [0, 0, 0, 0, 0, 0, 2, 8], min: 20000, max: 200000, p: 99, want: 198319 },
    { name: "150 acts as 100", counts: [4, 6], min: 5, max: 40, p: 150, want: 40 },
    { name: "negative acts as 0", counts: [4, 6], min: 5, max: 40, p: -3, want: 5 },
    { name: "NaN acts as 0", counts: [4, 6], min: 5, max: 40, p: NaN, want: 5 },
    { name: "p0 skips leading empty buckets", counts: [0, 0, 7], min: 5, max: 400, p: 0, want: 64 },
  ])("$name", ({ counts, min, max, p, want }) => {
    expect(estimatePercentile(counts, min, max, p)).toBe(want);
  });
});

describe("estimateSigma", () => {
  it.each([
    { name: "worked example", counts: [4, 6], min: 5, max: 40, mean: 20, want: 11 },
    { name: "mean above max falls back", counts: [4, 6], min: 5, max: 40, mean: 41, want: 10 },
    { name: "NaN mean falls back", counts: [4, 6], min: 5, max: 40, mean: NaN, want: 10 },
    { name: "single distinct duration", counts: [4, 6], min: 9, max: 9, mean: 9, want: 0 },
    { name: "one call", counts: [0, 1], min: 5, max: 40, mean: 20, want: 0 },
    { name: "saturated falls back", counts: [0, 0, 0, 0, S, 10], min: 1000, max: 100000, mean: 50000, want: 28579 },
    { name: "contradicting histogram falls back", counts: [5], min: 20, max: 60, mean: 30, want: 12 },
    { name: "buckets 6 and 7", counts: [0, 0, 0, 0, 0, 0, 2, 8], min: 20000, max: 200000, mean: 100000, want: 50358 },
  ])("$name", ({ counts, min, max, mean, want }) => {
    expect(estimateSigma(counts, min, max, mean)).toBe(want);
  });
});

// Random histograms whose occupied buckets all lie within [min, max] (no saturation), with the range.
const consistentHistogram = fc
  .tuple(fc.integer({ min: 0, max: 120000 }), fc.integer({ min: 1, max: 120000 }))
  .chain(([min, width]) => {
    const max = min + width;
    const usable = kBucketLow.map((low, i) => {
      const high = i < 7 ? (kBucketLow[i + 1] as number) - 1 : max;
      return Math.max(low, min) <= Math.min(high, max);
    });
    return fc
      .array(fc.integer({ min: 0, max: 3000 }), { minLength: 8, maxLength: 8 })
      .map((counts) => ({ counts: counts.map((c, i) => (usable[i] ? c : 0)), min, max }));
  });

function clipped(i: number, min: number, max: number): [number, number] {
  const high = i < 7 ? (kBucketLow[i + 1] as number) - 1 : max;
  return [Math.max(kBucketLow[i] as number, min), Math.min(high, max)];
}

// Slow reference of the percentile: walks the calls one at a time to find the bucket holding the
// target rank, then interpolates inside it.
function slowPercentile(counts: number[], min: number, max: number, p: number): number {
  const total = counts.reduce((a, b) => a + b, 0);
  if (max <= min || total === 0) return min;
  const target = (p / 100) * total;
  let passed = 0;
  for (let i = 0; i < 8; i++) {
    for (let k = 0; k < (counts[i] as number); k++) {
      if (passed + 1 >= target || (target === 0 && k === 0)) {
        const before = counts.slice(0, i).reduce((a, b) => a + b, 0);
        const [lo, hi] = clipped(i, min, max);
        const s = Math.min(Math.max((target - before) / (counts[i] as number), 0), 1);
        return Math.min(Math.max(Math.round(lo + (hi - lo) * s), min), max);
      }
      passed++;
    }
  }
  return max;
}

// Slow reference of the deviation: the exact standard deviation of the mixture that puts each
// bucket's calls evenly on every integer of its clipped range, by enumeration.
function slowSigma(counts: number[], min: number, max: number): number {
  let n = 0;
  let sum = 0;
  let sumSq = 0;
  for (let i = 0; i < 8; i++) {
    const c = counts[i] as number;
    if (c === 0) continue;
    const [lo, hi] = clipped(i, min, max);
    const w = c / (hi - lo + 1);
    for (let x = lo; x <= hi; x++) {
      n += w;
      sum += w * x;
      sumSq += w * x * x;
    }
  }
  const mean = sum / n;
  return Math.sqrt(Math.max(sumSq / n - mean * mean, 0));
}

describe("estimators against slow references", () => {
  it("percentile matches a call-by-call walk and stays within [min, max]", () => {
    fc.assert(
      fc.property(consistentHistogram, fc.integer({ min: 0, max: 100 }), ({ counts, min, max }, p) => {
        const got = estimatePercentile(counts, min, max, p);
        expect(got).toBe(slowPercentile(counts, min, max, p));
        expect(got).toBeGreaterThanOrEqual(min);
        expect(got).toBeLessThanOrEqual(max);
      }),
      { numRuns: 300 },
    );
  });

  it("percentile never decreases as the percentage grows", () => {
    fc.assert(
      fc.property(
        consistentHistogram,
        fc.double({ min: 0, max: 100, noNaN: true }),
        fc.double({ min: 0, max: 100, noNaN: true }),
        ({ counts, min, max }, a, b) => {
          const [lo, hi] = a <= b ? [a, b] : [b, a];
          expect(estimatePercentile(counts, min, max, lo)).toBeLessThanOrEqual(
            estimatePercentile(counts, min, max, hi),
          );
        },
      ),
    );
  });

  it("sigma is the rounded deviation of the uniform-in-bucket mixture", () => {
    fc.assert(
      fc.property(
        consistentHistogram.filter(({ max }) => max <= 70000),
        ({ counts, min, max }) => {
          if (counts.reduce((a, b) => a + b, 0) < 2) return;
          const got = estimateSigma(counts, min, max, (min + max) / 2);
          expect(Math.abs(got - slowSigma(counts, min, max))).toBeLessThanOrEqual(0.5 + 1e-6);
        },
      ),
      { numRuns: 150 },
    );
  });
});
