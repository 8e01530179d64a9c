/*
 * Runs the cursor and the two free bounds helpers over small literal buffers, with expected
 * results written out as numbers so that they do not depend on the loading loop under test.
 */
#include "base/byte_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace celqor {
namespace {

TEST(ByteReader, ReadsLittleEndianFieldsInOrder) {
  // The reads take 1 + 2 + 4 + 8 = 15 bytes, the whole buffer, so the last one ends exactly at the
  // end and must still succeed.
  const std::vector<uint8_t> data = {0x01, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 1,
                                     2,    3,    4,    5,    6,    7,    8};
  ByteReader r(data);
  EXPECT_EQ(r.u8(), 0x01);
  EXPECT_EQ(r.u16(), 0x1234);
  EXPECT_EQ(r.u32(), 0x12345678u);
  EXPECT_EQ(r.u64(), 0x0807060504030201ull);
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.remaining(), 0u);
}

TEST(ByteReader, BigEndian) {
  const std::vector<uint8_t> data = {0x12, 0x34, 0x56, 0x78};
  ByteReader r(data, 0, Endian::kBig);
  EXPECT_EQ(r.u32(), 0x12345678u);
}

TEST(ByteReader, ErrorIsStickyAndReadsAnswerZero) {
  const std::vector<uint8_t> data = {0xFF, 0xFF, 0xFF};
  ByteReader r(data);
  EXPECT_EQ(r.u32(), 0u);  // needs 4 bytes, 3 remain
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.u8(), 0u);  // even though a byte would fit, the cursor stays failed
  EXPECT_TRUE(r.bytes(1).empty());
  EXPECT_EQ(r.remaining(), 0u);
}

TEST(ByteReader, HugeLengthsDoNotOverflowTheBoundsCheck) {
  const std::vector<uint8_t> data(16);
  ByteReader r(data, 8);
  // 8 plus the largest size_t wraps to 7, which a plain sum check against 16 would accept;
  // in_bounds compares the length with 16 - 8 instead.
  EXPECT_TRUE(r.bytes(std::numeric_limits<size_t>::max()).empty());
  EXPECT_FALSE(r.ok());
  EXPECT_FALSE(in_bounds(16, 8, std::numeric_limits<size_t>::max()));
  EXPECT_FALSE(in_bounds(16, 17, 0));
  EXPECT_TRUE(in_bounds(16, 16, 0));
}

TEST(LoadAt, AnswersNulloptPastTheEnd) {
  const std::vector<uint8_t> data = {1, 0, 0};
  EXPECT_EQ(load_at<uint16_t>(data, 0), 1);
  EXPECT_EQ(load_at<uint16_t>(data, 2), std::nullopt);
  EXPECT_EQ(load_at<uint16_t>(data, std::numeric_limits<size_t>::max()), std::nullopt);
}

}  // namespace
}  // namespace celqor
