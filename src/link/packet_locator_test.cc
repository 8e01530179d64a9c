#include "link/packet_locator.h"

#include <gtest/gtest.h>
#include <simdjson.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "testing/bytes.h"

namespace celqor {
namespace {

using testing::Bytes;

// A PROF header of `header` bytes with version, record count and flags byte (when it fits).
Bytes header(uint16_t version, uint16_t count, size_t size, uint8_t flags = 0) {
  Bytes b(size, 0);
  const uint8_t magic[4] = {'P', 'R', 'O', 'F'};
  for (size_t i = 0; i < 4 && i < size; ++i) b[i] = magic[i];
  const Bytes fields = testing::ByteWriter().u16(version).u16(count).bytes;
  if (size > 5) std::copy_n(fields.begin(), 2, b.begin() + 4);
  if (size > 7) std::copy_n(fields.begin() + 2, 2, b.begin() + 6);
  if (size > 23) b[23] = flags;
  return b;
}

Bytes cat(std::initializer_list<std::span<const uint8_t>> parts) { return testing::concat(parts); }
Bytes text(std::string_view s) { return testing::text_bytes(s); }

struct LocateCase {
  const char* name;
  Bytes bytes;
  std::optional<PacketLocation> expected;
  // Failure messages name the case instead of dumping its bytes.
  friend void PrintTo(const LocateCase& c, std::ostream* os) { *os << c.name; }
};

class LocatePacket : public ::testing::TestWithParam<LocateCase> {};

TEST_P(LocatePacket, AnswersTheRule) {
  EXPECT_EQ(locate_packet(GetParam().bytes), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rule, LocatePacket,
    ::testing::Values(
        LocateCase{"empty", {}, std::nullopt},
        // The largest length the rule can give: v5, 65535 records, extended block.
        LocateCase{"largest", header(5, 65535, 32, 0x01), PacketLocation{0, 3'145'812}},
        // The record count is little-endian: 0x0102 = 258 records of 24 bytes.
        LocateCase{"count_little_endian", header(3, 0x0102, 24),
                   PacketLocation{0, 24 + 258 * 24 + 4}},
        // Only bit 0 of the flags byte selects the extended block.
        LocateCase{"v5_other_flag_bits", header(5, 0, 32, 0xFE), PacketLocation{0, 36}},
        // A stray 'P' before the magic does not hide it.
        LocateCase{"stray_p", cat({text("PPRO"), header(2, 0, 16)}), PacketLocation{4, 20}},
        // Version 0x0102 is not 2: the u16 is read whole, not its low byte.
        LocateCase{"version_high_byte", cat({header(0x0102, 0, 16), header(2, 1, 16)}),
                   PacketLocation{16, 44}},
        // Version 1 and 6 are invalid and skipped.
        LocateCase{"version_1_and_6", cat({header(1, 0, 8), header(6, 0, 8), header(4, 0, 28)}),
                   PacketLocation{16, 32}},
        // A candidate in the last 8 bytes is looked at; its header must still fit.
        LocateCase{"candidate_at_end_header_missing", cat({text("xx"), header(2, 0, 8)}),
                   std::nullopt},
        // Magic split across the end: fewer than 8 bytes from it.
        LocateCase{"magic_at_very_end", cat({text("abcdefgh"), text("PROF")}), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Every golden case: NAME.bin located as NAME.json says ({"offset","totalLength"} or null).
TEST(LocatePacketGolden, MatchesFixtures) {
  const std::filesystem::path dir = std::filesystem::path(CELQOR_TESTDATA) / "packet";
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".bin") continue;
    ++seen;
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::path json_path = entry.path();
    json_path.replace_extension(".json");
    simdjson::dom::parser parser;
    simdjson::dom::element expected = parser.load(json_path.string());
    const std::optional<PacketLocation> got = locate_packet(bytes);
    if (expected.is_null()) {
      EXPECT_FALSE(got.has_value());
    } else {
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(got->offset, uint64_t(expected["offset"]));
      EXPECT_EQ(got->total_length, uint64_t(expected["totalLength"]));
    }
  }
  EXPECT_GT(seen, 0) << "no golden cases in " << dir;
}

// The resuming scanner answers what a full scan of the same prefix answers, for every prefix of
// inputs whose answers change as bytes arrive.
TEST(PacketScanner, ResumedScanEqualsFullScan) {
  const std::vector<Bytes> inputs = {
      cat({text("boot PROF\x07"), Bytes(3, 0), text("P"), header(5, 2, 32, 1), Bytes(300, 7)}),
      cat({header(5, 0, 20), header(2, 1, 16), Bytes(30, 0)}),
      cat({text("PRPROFPROF"), header(3, 9, 24)}),
  };
  for (size_t which = 0; which < inputs.size(); ++which) {
    for (size_t step : {1u, 3u, 8u, 50u}) {
      SCOPED_TRACE("input " + std::to_string(which) + " step " + std::to_string(step));
      PacketScanner scanner;
      for (size_t n = 0; n <= inputs[which].size(); n += step) {
        const std::span<const uint8_t> prefix(inputs[which].data(), n);
        ASSERT_EQ(scanner.scan(prefix), locate_packet(prefix)) << "prefix " << n;
      }
    }
  }
}

}  // namespace
}  // namespace celqor
