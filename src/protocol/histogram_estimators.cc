#include "protocol/histogram_estimators.h"

#include <algorithm>
#include <cmath>

namespace celqor {
namespace {

// Lowest cycles of each bucket; the highest is one below the next bucket's lowest, and bucket 7 has
// no fixed upper edge (the edge's maximum takes its place).
constexpr std::array<double, 8> kBucketLow = {0, 16, 64, 256, 1024, 4096, 16384, 65536};

struct Range {
  double lo;
  double hi;
};

// Bucket i clipped to [minimum, maximum]; empty when hi < lo.
inline Range clipped(size_t i, double minimum, double maximum) {
  const double high = i + 1 < kBucketLow.size() ? kBucketLow[i + 1] - 1 : maximum;
  return {std::max(kBucketLow[i], minimum), std::min(high, maximum)};
}

// What every estimate needs first: the number of calls, whether any counter saturated, and the
// running totals (prefix[i] = calls in buckets 0..i), all exact integers.
struct Summary {
  uint32_t total = 0;
  bool saturated = false;
  std::array<uint32_t, 8> prefix{};
};

inline Summary summarize(const Histogram& counts) {
  Summary s;
  for (size_t i = 0; i < counts.size(); ++i) {
    s.total += counts[i];
    s.prefix[i] = s.total;
    s.saturated |= counts[i] == kSaturatedBucket;
  }
  return s;
}

// Rounds half away from zero and limits the result to the u32 range before converting: a NaN or an
// out-of-range double never reaches the integer conversion. Every negative value rounds to 0 or
// below, so it answers 0.
inline uint32_t round_to_u32(double value) {
  if (!(value >= 0)) return 0;  // also NaN
  if (value >= 4294967295.0) return UINT32_MAX;
  // Below 2^32 the truncation is the floor and value - floor is exact.
  uint64_t whole = static_cast<uint64_t>(value);
  if (value - static_cast<double>(whole) >= 0.5) ++whole;
  return static_cast<uint32_t>(std::min<uint64_t>(whole, UINT32_MAX));
}

inline double fraction_of(double percentile) {
  return std::isfinite(percentile) ? std::clamp(percentile, 0.0, 100.0) / 100 : 0;
}

// The percentile estimate for maximum > minimum and a non-empty histogram.
//
// The chosen bucket is the first non-empty one whose running total reaches the target. Running
// totals are exact integers in a double, so it is found without a data-dependent branch per bucket:
// for a positive target it is the number of totals below the target (a bucket that first reaches a
// positive target cannot be empty); for a zero target it is the first non-empty bucket.
inline uint32_t percentile_of(const Histogram& counts, const Summary& s, uint32_t minimum,
                              uint32_t maximum, double fraction) {
  const double lo_limit = minimum;
  const double hi_limit = maximum;
  double estimate = 0;
  if (s.saturated) {
    estimate = lo_limit + fraction * (hi_limit - lo_limit);
  } else {
    const double target = fraction * s.total;
    size_t chosen = 0;
    if (target > 0) {
      for (uint32_t total : s.prefix) chosen += static_cast<double>(total) < target;
    } else {
      while (counts[chosen] == 0) ++chosen;  // total > 0: some bucket is non-empty
    }
    if (chosen == counts.size()) return maximum;
    const double count = counts[chosen];
    const double running = chosen == 0 ? 0 : s.prefix[chosen - 1];
    const Range r = clipped(chosen, lo_limit, hi_limit);
    const double share = std::clamp((target - running) / count, 0.0, 1.0);
    estimate = r.hi < r.lo ? r.lo : r.lo + (r.hi - r.lo) * share;
  }
  return std::clamp(round_to_u32(estimate), minimum, maximum);
}

// The deviation for maximum > minimum and at least two calls. Empty buckets take part in the sums
// with weight 0, which adds exactly +0 and so leaves every sum as the non-empty buckets alone make
// it.
inline uint32_t stddev_of(const Histogram& counts, const Summary& s, uint32_t minimum,
                          uint32_t maximum, double mean) {
  const double lo_limit = minimum;
  const double hi_limit = maximum;
  auto fallback = [&] {
    const double width = hi_limit - lo_limit + 1;
    return round_to_u32(std::sqrt((width * width - 1) / 12));
  };
  if (s.saturated || !std::isfinite(mean) || mean < lo_limit || mean > hi_limit) return fallback();

  std::array<Range, 8> ranges{};
  std::array<double, 8> midpoints{};
  double weighted = 0;
  bool contradicts = false;  // a non-empty bucket lies wholly outside [minimum, maximum]
  for (size_t i = 0; i < counts.size(); ++i) {
    ranges[i] = clipped(i, lo_limit, hi_limit);
    contradicts |= counts[i] != 0 && ranges[i].hi < ranges[i].lo;
    midpoints[i] = (ranges[i].lo + ranges[i].hi) / 2;
    weighted += counts[i] * midpoints[i];
  }
  if (contradicts) return fallback();
  const double m = weighted / s.total;

  double sum = 0;
  for (size_t i = 0; i < counts.size(); ++i) {
    const double d = midpoints[i] - m;
    const double span = ranges[i].hi - ranges[i].lo + 1;
    sum += counts[i] * (d * d + (span * span - 1) / 12);
  }
  return round_to_u32(std::sqrt(sum / s.total));
}

}  // namespace

uint32_t estimate_percentile(const Histogram& counts, uint32_t minimum, uint32_t maximum,
                             double percentile) {
  if (maximum <= minimum) return minimum;
  const Summary s = summarize(counts);
  if (s.total == 0) return minimum;
  return percentile_of(counts, s, minimum, maximum, fraction_of(percentile));
}

uint32_t estimate_stddev(const Histogram& counts, uint32_t minimum, uint32_t maximum, double mean) {
  if (maximum <= minimum) return 0;
  const Summary s = summarize(counts);
  if (s.total < 2) return 0;
  return stddev_of(counts, s, minimum, maximum, mean);
}

EdgeEstimates estimate_edge(const Histogram& counts, uint32_t minimum, uint32_t maximum,
                            double mean) {
  EdgeEstimates out{minimum, minimum, 0};
  if (maximum <= minimum) return out;
  const Summary s = summarize(counts);
  if (s.total == 0) return out;
  out.p50 = percentile_of(counts, s, minimum, maximum, fraction_of(50));
  out.p99 = percentile_of(counts, s, minimum, maximum, fraction_of(99));
  if (s.total >= 2) out.stddev = stddev_of(counts, s, minimum, maximum, mean);
  return out;
}

}  // namespace celqor
