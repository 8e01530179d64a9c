#pragma once

#include <array>
#include <cstdint>

namespace celqor {

// Eight per-edge call counts by cycle range, bucket 0 first. Bucket i (1..7) starts at 4^(i+1)
// cycles; buckets 0..6 end one below the next start, bucket 7 ends at the edge's maximum. A count
// of kSaturatedBucket means the target's counter overflowed: the histogram's shape is then
// unusable.
using Histogram = std::array<uint16_t, 8>;
inline constexpr uint16_t kSaturatedBucket = 0xFFFF;

// The given percentile (0..100; outside that range it is clamped, NaN counts as 0) of the cycles of
// one call, estimated from the histogram and the edge's minimum and maximum. The answer always lies
// in [minimum, maximum] (it is the minimum when maximum <= minimum or the histogram is empty).
uint32_t estimate_percentile(const Histogram& counts, uint32_t minimum, uint32_t maximum,
                             double percentile);

// The standard deviation of the cycles of one call, estimated from the histogram; `mean` (the
// edge's measured average) only decides whether the histogram can be trusted. 0 for fewer than two
// calls or a single distinct duration; the deviation of a uniform spread over [minimum, maximum]
// when the histogram is saturated or contradicts the minimum, maximum or mean.
uint32_t estimate_stddev(const Histogram& counts, uint32_t minimum, uint32_t maximum, double mean);

// The three statistics of one edge, exactly as the two functions above give them (percentiles 50
// and 99, the deviation with `mean`), computed in one pass for the decoder's inner loop.
struct EdgeEstimates {
  uint32_t p50 = 0;
  uint32_t p99 = 0;
  uint32_t stddev = 0;
};
EdgeEstimates estimate_edge(const Histogram& counts, uint32_t minimum, uint32_t maximum,
                            double mean);

}  // namespace celqor
