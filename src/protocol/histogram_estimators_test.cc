/*
 * Pins the histogram estimators to exact integers with two tables of hand-worked cases, one for
 * percentiles and one for deviations, each run through a value-parameterized fixture. Two plain
 * tests then cover what a table cannot: a sweep of percentiles over awkward histogram and range
 * pairs, and 20000 random inputs on which the one-pass estimate_edge must equal the separate
 * functions. The tests share no mutable state and can run in any order.
 */
#include "protocol/histogram_estimators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace celqor {
namespace {

// Both values are non-finite, so a percentile given as either becomes fraction 0 (infinity does
// not act as 100), and a mean given as either sends the deviation to its fallback.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// One table row. The name becomes part of the gtest test name, so it must be unique in its table
// and hold only letters, digits or underscores. A short counts list such as {4, 6} leaves buckets
// 2 to 7 at zero.
struct PercentileCase {
  std::string name;
  Histogram counts;
  uint32_t minimum;
  uint32_t maximum;
  double percentile;
  uint32_t expected;
};

class PercentileTest : public testing::TestWithParam<PercentileCase> {};

TEST_P(PercentileTest, Estimates) {
  const PercentileCase& c = GetParam();
  EXPECT_EQ(estimate_percentile(c.counts, c.minimum, c.maximum, c.percentile), c.expected);
}

// P99 of the worked example: the target is 9.9 of 10 calls, 5.9/6 into bucket 1, so 16 + 24 *
// 0.9833 = 39.6 gives 40. At percentile 40 the target is exactly 4, which bucket 0 already
// reaches, so the answer is its upper edge 15 and not 16.
INSTANTIATE_TEST_SUITE_P(
    Cases, PercentileTest,
    testing::Values(
        // Counts 4 and 6 over [5, 15] and [16, 40]: target 5 lands 1/6 into bucket 1.
        PercentileCase{"WorkedExampleP50", {4, 6}, 5, 40, 50, 20},
        PercentileCase{"WorkedExampleP99RoundsUp", {4, 6}, 5, 40, 99, 40},
        PercentileCase{"TargetOnBucketBoundaryStaysInLowerBucket", {4, 6}, 5, 40, 40, 15},
        PercentileCase{"ZeroPercentileIsLowEdgeOfFirstNonEmpty", {0, 0, 3}, 10, 900, 0, 64},
        PercentileCase{"MinimumEqualsMaximum", {1, 2, 3}, 77, 77, 99, 77},
        PercentileCase{"MaximumBelowMinimumAnswersMinimum", {1, 2, 3}, 500, 100, 50, 500},
        PercentileCase{"EmptyHistogramAnswersMinimum", {}, 10, 1000, 99, 10},
        PercentileCase{
            "SaturatedUsesPlainRange", {0, 0, 0, 0, 0xFFFF, 10}, 1000, 100000, 50, 50500},
        PercentileCase{"SaturatedP0IsMinimum", {0xFFFF}, 1000, 100000, 0, 1000},
        PercentileCase{"BucketClippedEmptyAnswersItsLowEdge", {5}, 20, 60, 50, 20},
        PercentileCase{"Buckets6And7P50", {0, 0, 0, 0, 0, 0, 2, 8}, 20000, 200000, 50, 115960},
        PercentileCase{"Buckets6And7P99", {0, 0, 0, 0, 0, 0, 2, 8}, 20000, 200000, 99, 198319},
        // 16 + 45 / 2 = 38.5: halves go away from zero (not to even, not truncated).
        PercentileCase{"HalfRoundsAwayFromZero", {0, 2}, 16, 61, 50, 39},
        PercentileCase{"Above100ActsAs100", {4, 6}, 5, 40, 150, 40},
        PercentileCase{"NegativeActsAs0", {4, 6}, 5, 40, -3, 5},
        PercentileCase{"NaNActsAs0", {4, 6}, 5, 40, kNaN, 5},
        PercentileCase{"InfinityActsAs0", {4, 6}, 5, 40, kInf, 5},
        // Bucket 7 rises to the u32 maximum without leaving the range.
        PercentileCase{"FullU32Range", {0, 0, 0, 0, 0, 0, 0, 1}, 0, UINT32_MAX, 100, UINT32_MAX},
        PercentileCase{"FullU32RangeP50", {0, 0, 0, 0, 0, 0, 0, 2}, 0, UINT32_MAX, 50, 2147516416},
        // Bucket 2 lies wholly above the maximum: its clipped range is empty and its low edge (64)
        // is outside [minimum, maximum], so the answer is held to the maximum.
        PercentileCase{"ClippedLowEdgeAboveMaximumIsLimited", {0, 0, 4}, 10, 40, 50, 40},
        // The saturated counts sum past 16 bits without wrapping.
        PercentileCase{"AllSaturated",
                       {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
                       0,
                       10,
                       99,
                       10}),
    [](const testing::TestParamInfo<PercentileCase>& info) { return info.param.name; });

struct StddevCase {
  std::string name;
  Histogram counts;
  uint32_t minimum;
  uint32_t maximum;
  double mean;
  uint32_t expected;
};

class StddevTest : public testing::TestWithParam<StddevCase> {};

TEST_P(StddevTest, Estimates) {
  const StddevCase& c = GetParam();
  EXPECT_EQ(estimate_stddev(c.counts, c.minimum, c.maximum, c.mean), c.expected);
}

// The rows over [5, 40] tell the two paths apart by their result: a trusted histogram gives
// sqrt(112.96), rounded to 11, while the fallback gives sqrt((36 * 36 - 1) / 12) = 10.39, rounded
// to 10.
INSTANTIATE_TEST_SUITE_P(
    Cases, StddevTest,
    testing::Values(
        // Midpoints 10 and 28, M = 20.8, V = 112.96.
        StddevCase{"WorkedExample", {4, 6}, 5, 40, 20, 11},
        StddevCase{"MeanAboveMaximumFallsBack", {4, 6}, 5, 40, 41, 10},
        StddevCase{"MeanBelowMinimumFallsBack", {4, 6}, 5, 40, 4.999, 10},
        StddevCase{"MeanOnTheLimitsIsTrusted", {4, 6}, 5, 40, 40, 11},
        StddevCase{"NaNMeanFallsBack", {4, 6}, 5, 40, kNaN, 10},
        StddevCase{"InfiniteMeanFallsBack", {4, 6}, 5, 40, kInf, 10},
        StddevCase{"MinimumEqualsMaximum", {4, 6}, 9, 9, 9, 0},
        StddevCase{"MaximumBelowMinimum", {4, 6}, 40, 5, 20, 0},
        StddevCase{"EmptyHistogram", {}, 5, 40, 20, 0},
        StddevCase{"SingleCall", {0, 1}, 5, 40, 20, 0},
        StddevCase{"SaturatedFallsBack", {0, 0, 0, 0, 0xFFFF, 10}, 1000, 100000, 50000, 28579},
        StddevCase{"ContradictingBucketFallsBack", {5}, 20, 60, 30, 12},
        StddevCase{"Buckets6And7", {0, 0, 0, 0, 0, 0, 2, 8}, 20000, 200000, 100000, 50358},
        // One bucket over [16, 63]: the deviation of 48 equally likely integers.
        StddevCase{"OneBucketIsUniformSpread", {0, 7}, 0, 63, 30, 14},
        // The fallback over the whole u32 range: (2^64 - 1) / 12 stays finite and in range.
        StddevCase{"FullU32RangeFallback", {0xFFFF, 1}, 0, UINT32_MAX, 5, 1239850262}),
    [](const testing::TestParamInfo<StddevCase>& info) { return info.param.name; });

// For any histogram the percentile stays inside [minimum, maximum] and rises with the percentile.
TEST(EstimatePercentile, StaysInRangeAndIsMonotonic) {
  // 65534 is the largest count that is still not saturated, so the last shape goes through the
  // bucket arithmetic.
  const Histogram shapes[] = {{1, 0, 0, 0, 0, 0, 0, 0},
                              {0, 0, 9, 0, 0, 0, 0, 40},
                              {3, 3, 3, 3, 3, 3, 3, 3},
                              {0, 0, 0, 0, 0, 0, 0, 65534}};
  // Some ranges miss a shape's buckets entirely. Bucket 7 against {0, 1} yields the low edge
  // 65536, which only the final clamp brings back to 1.
  const std::pair<uint32_t, uint32_t> ranges[] = {
      {0, 1}, {17, 70}, {300, 5000}, {0, UINT32_MAX}, {70000, 70001}};
  for (const Histogram& h : shapes) {
    for (const auto& [lo, hi] : ranges) {
      // Starts again for each pair, since order is only promised within one histogram and range.
      uint32_t previous = 0;
      // Steps of 0.5 are exact in a double, so the loop does reach 100.
      for (double p = 0; p <= 100; p += 0.5) {
        const uint32_t v = estimate_percentile(h, lo, hi, p);
        ASSERT_GE(v, lo) << p;
        ASSERT_LE(v, hi) << p;
        ASSERT_GE(v, previous) << p;
        previous = v;
      }
    }
  }
}

// The decoder's one-pass form must give exactly what the two estimators give on their own.
TEST(EstimateEdge, AgreesWithTheSeparateEstimators) {
  // The fixed seed repeats the same inputs on every run, so the index printed on failure
  // identifies the case.
  std::mt19937 rng(7);
  // Values on both sides of several bucket starts, plus the ends of the u32 range.
  const uint32_t edges[] = {0, 1, 15, 16, 63, 64, 1023, 65535, 65536, 1u << 20, UINT32_MAX};
  for (int i = 0; i < 20000; ++i) {
    Histogram h{};
    for (uint16_t& c : h) {
      const uint32_t pick = rng() % 8;
      c = pick < 4 ? 0 : pick < 6 ? uint16_t(rng() % 5) : pick < 7 ? uint16_t(rng()) : 0xFFFF;
      // Turns about three in four saturated counts into the highest usable one. Otherwise roughly
      // two thirds of the histograms would hold a saturated bucket and skip the bucket arithmetic.
      if (c == 0xFFFF && rng() % 4 != 0) c = 0xFFFE;
    }
    const uint32_t lo = rng() % 3 == 0 ? edges[rng() % std::size(edges)] : rng() % 100000;
    // May fall below lo, through an independent edge or by wrapping past UINT32_MAX, which also
    // exercises the early return for maximum <= minimum.
    const uint32_t hi = rng() % 3 == 0 ? edges[rng() % std::size(edges)] : lo + rng() % 300000;
    // One mean in five is arbitrary and often outside the range, forcing the fallback. The rest
    // lie between lo and hi, and subtracting as doubles avoids unsigned wrap when hi is below lo.
    const double mean =
        rng() % 5 == 0 ? double(rng()) : lo + (double(hi) - lo) * (rng() % 1000) / 999;
    const EdgeEstimates e = estimate_edge(h, lo, hi, mean);
    ASSERT_EQ(e.p50, estimate_percentile(h, lo, hi, 50)) << i;
    ASSERT_EQ(e.p99, estimate_percentile(h, lo, hi, 99)) << i;
    ASSERT_EQ(e.stddev, estimate_stddev(h, lo, hi, mean)) << i;
  }
}

}  // namespace
}  // namespace celqor
