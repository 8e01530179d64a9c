#include "base/crc32.h"

#include <gtest/gtest.h>

#include <random>
#include <string_view>
#include <vector>

namespace celqor {
namespace {

std::span<const uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST(Crc32, CheckValueAndEmpty) {
  EXPECT_EQ(crc32(bytes_of("123456789")), 0xCBF43926u);
  EXPECT_EQ(crc32(bytes_of("")), 0u);
}

TEST(Crc32, UpdateContinuesARunningValue) {
  EXPECT_EQ(crc32_update(crc32(bytes_of("1234")), bytes_of("56789")), 0xCBF43926u);
}

// Ranges of every length and overlap, including empty ones and ranges ending exactly on and just
// off a checkpoint, agree with a direct CRC of the same bytes.
TEST(RangeCrc32, AgreesWithDirectCrcOnAnyRange) {
  std::vector<uint8_t> bytes(3 * RangeCrc32::kStride + 17);
  std::mt19937 rng(3);
  for (auto& b : bytes) b = static_cast<uint8_t>(rng());
  RangeCrc32 ranges(bytes);
  const std::span<const uint8_t> all(bytes);
  // Far ends first, so that later queries find the checkpoints already made.
  for (size_t begin = bytes.size() + 1; begin-- > 0;) {
    for (size_t end = bytes.size() + 1; end-- > begin;) {
      ASSERT_EQ(ranges.crc(begin, end), crc32(all.subspan(begin, end - begin)))
          << begin << ".." << end;
    }
  }
  // A window sliding forward, as a scan asks: each query continues from the one before.
  RangeCrc32 scan(bytes);
  for (size_t begin = 0; begin + 70 <= bytes.size(); begin += 3) {
    for (size_t length : {size_t{0}, size_t{1}, size_t{70}}) {
      ASSERT_EQ(scan.crc(begin, begin + length), crc32(all.subspan(begin, length))) << begin;
    }
  }
}

}  // namespace
}  // namespace celqor
