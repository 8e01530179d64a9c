#include "fake_target/fake_target.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "base/crc32.h"

namespace celqor::fake {
namespace {

uint32_t u32_at(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);  // little-endian host, as every target of the build
  return v;
}

struct ChangingCase {
  std::string name;
  uint16_t version;
  bool extended;
  size_t records_at;  // offset of the first record in the packet
  size_t record;      // bytes per record
  size_t calls;       // offset of the call count in a record
};

class AdvancePacket : public testing::TestWithParam<ChangingCase> {};

// A changing target's next reply: every record has one more call, and the trailer is the CRC-32
// of the new packet, so the capture still verifies.
TEST_P(AdvancePacket, ChangesEveryRecordAndKeepsTheTrailerValid) {
  const ChangingCase& c = GetParam();
  const std::vector<uint8_t> packet = build_prof_packet(c.version, 3, c.extended);
  // The packet after a line of text, as a reply may carry it.
  std::vector<uint8_t> bytes(3 + packet.size());
  std::memcpy(bytes.data(), "ok\n", 3);
  std::copy(packet.begin(), packet.end(), bytes.begin() + 3);
  ASSERT_TRUE(advance_prof_packet(bytes, 3));
  ASSERT_EQ(bytes.size(), packet.size() + 3);
  for (size_t r = 0; r < 3; ++r) {
    const size_t at = c.records_at + r * c.record + c.calls;
    EXPECT_EQ(u32_at(bytes, 3 + at), u32_at(packet, at) + 1) << "record " << r;
  }
  const size_t trailer = packet.size() - 4;
  EXPECT_EQ(u32_at(bytes, 3 + trailer), crc32(std::span<const uint8_t>(bytes.data() + 3, trailer)));
  EXPECT_NE(u32_at(bytes, 3 + trailer), u32_at(packet, trailer));
}

INSTANTIATE_TEST_SUITE_P(Versions, AdvancePacket,
                         testing::Values(ChangingCase{"v2", 2, false, 16, 24, 4},
                                         ChangingCase{"v4", 4, false, 28, 24, 4},
                                         ChangingCase{"v5", 5, false, 32, 48, 8},
                                         ChangingCase{"v5_extended", 5, true, 128, 48, 8}),
                         [](const auto& info) { return info.param.name; });

TEST(AdvancePacketRefusal, LeavesAnIncompletePacketAsItIs) {
  std::vector<uint8_t> bytes = build_prof_packet(5, 3);
  bytes.resize(bytes.size() - 10);
  const std::vector<uint8_t> before = bytes;
  EXPECT_FALSE(advance_prof_packet(bytes, 0));
  EXPECT_FALSE(advance_prof_packet(bytes, 1));
  EXPECT_EQ(bytes, before);
}

}  // namespace
}  // namespace celqor::fake
