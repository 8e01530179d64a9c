#include "base/crc32.h"

#include <gtest/gtest.h>

#include <string_view>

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

}  // namespace
}  // namespace celqor
