#include "protocol/dump_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/byte_reader.h"
#include "base/crc32.h"
#include "base/json_writer.h"
#include "testing/bytes.h"
#include "testing/golden_files.h"

namespace celqor {
namespace {

using testing::Bytes;

// A tiny builder for dump bytes.
struct DumpBuilder : testing::LittleEndianWriter<DumpBuilder> {
  // "PROF", version, count, frequency, then zeros up to the version's header size; `flags` lands at
  // offset 23 from version 3 on.
  DumpBuilder& header(uint16_t version, uint16_t count, uint8_t flags = 0) {
    raw({'P', 'R', 'O', 'F'});
    u16(version).u16(count).u32(1000).zeros(4);
    if (version >= 3) zeros(7).raw({flags});
    if (version >= 4) zeros(4);
    if (version >= 5) zeros(4);
    return *this;
  }
  DumpBuilder& record_v5(uint32_t fn, uint32_t site, uint32_t calls, uint64_t total, uint32_t min,
                         uint32_t max) {
    u32(fn).u32(site).u32(calls).zeros(4).u64(total).u32(min).u32(max);
    return zeros(16);
  }
  DumpBuilder& trailer() { return u32(crc32(bytes)); }
  // Wraps the bytes so far in a CRSH header with a correct header CRC.
  DumpBuilder& crash(uint16_t reason, uint32_t payload_len) {
    Bytes head =
        testing::ByteWriter().text("CRSH").u16(0).u16(reason).u32(1).u32(payload_len).bytes;
    testing::put_int(head, crc32(head), 4);
    bytes.insert(bytes.begin(), head.begin(), head.end());
    return *this;
  }
};

Bytes v5_dump(uint16_t count) {
  DumpBuilder b;
  b.header(5, count);
  for (uint16_t i = 0; i < count; ++i) b.record_v5(0x100 + i, 0, 1, 10, 10, 10);
  return b.trailer().bytes;
}

TEST(ReadU64Le, ReadsLittleEndianAndRefusesThePastEnd) {
  const Bytes b = {0xFF, 1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(read_u64_le(b, 1), 0x0807060504030201u);
  EXPECT_EQ(read_u64_le(b, 2), 0u);
  EXPECT_EQ(read_u64_le(b, SIZE_MAX), 0u);
}

struct FailureCase {
  std::string name;
  Bytes bytes;
  bool salvage;
  std::string error;
};

class DumpFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(DumpFailureTest, FailsWithItsText) {
  const FailureCase& c = GetParam();
  const Result<ParsedDump> dump = parse_binary_dump(c.bytes, c.salvage);
  ASSERT_FALSE(dump.ok());
  EXPECT_EQ(dump.error(), c.error);
}

Bytes with_byte(Bytes b, size_t at, uint8_t value) {
  b[at] = value;
  return b;
}
Bytes cut(Bytes b, size_t drop) {
  b.resize(b.size() - drop);
  return b;
}

const char kMagic[] = "Invalid magic signature (expected b\"PROF\")";

INSTANTIATE_TEST_SUITE_P(
    Cases, DumpFailureTest,
    ::testing::Values(
        FailureCase{"Empty", {}, true, "Dump buffer is smaller than minimum binary header prefix"},
        // 20 bytes that start with neither magic fail before anything else is looked at.
        FailureCase{"TwentyBytesOfJunk", Bytes(20, 'x'), true, kMagic},
        FailureCase{"ShortJunk", Bytes(8, 'x'), false, kMagic},
        // 19 bytes are too short to be a CRSH header, so "CRSH" is just a wrong magic.
        FailureCase{"NineteenByteCrash", DumpBuilder().raw({'C', 'R', 'S', 'H'}).zeros(15).bytes,
                    false, kMagic},
        // A CRSH header whose payload is only "PROF" and one version byte.
        FailureCase{"CrashPayloadTooShort",
                    DumpBuilder().raw({'P', 'R', 'O', 'F', 5}).crash(0, 5).bytes, true,
                    "Dump buffer is smaller than minimum binary header prefix"},
        // The payload length hides the dump's magic: the payload is 6 zero bytes.
        FailureCase{"CrashPayloadWithoutProf", DumpBuilder().zeros(6).crash(0, 6).bytes, true,
                    kMagic},
        FailureCase{"Version1", with_byte(v5_dump(0), 4, 1), true,
                    "Unsupported PROF-BIN version: 1"},
        FailureCase{"Version6", with_byte(v5_dump(0), 4, 6), true,
                    "Unsupported PROF-BIN version: 6"},
        FailureCase{"Version258", with_byte(with_byte(v5_dump(0), 4, 2), 5, 1), true,
                    "Unsupported PROF-BIN version: 258"},
        // A version 5 header (32 bytes) with only 3 bytes of trailer.
        FailureCase{"HeaderPlusThree", cut(v5_dump(0), 1), true,
                    "Dump buffer truncated inside header"},
        // Flag bit 0 promises a 96-byte block; header + block + trailer is 132, one short.
        FailureCase{"ExtendedBlockOneShort", DumpBuilder().header(5, 0, 1).zeros(96 + 3).bytes,
                    true, "Dump buffer truncated inside extended metadata block"},
        // Two records declared, one present.
        FailureCase{"RecordsCut", cut(v5_dump(2), 48), false,
                    "Truncated binary dump: expected 132 bytes, got 84 bytes"},
        // Declared count 65535 in a 36-byte dump: the size arithmetic must not wrap.
        FailureCase{"HugeDeclaredCount", with_byte(with_byte(v5_dump(0), 6, 0xFF), 7, 0xFF), false,
                    "Truncated binary dump: expected 3145716 bytes, got 36 bytes"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// The two CRC texts carry the computed and the stored value; checked here without copying a
// hard-coded CRC into the table.
TEST(ParseBinaryDump, CrcMismatchTextsNameCalculatedThenStored) {
  Bytes dump = v5_dump(1);
  const uint32_t good = crc32(std::span(dump).first(dump.size() - 4));
  dump[dump.size() - 4] ^= 0xFF;
  char expected[96];
  std::snprintf(expected, sizeof expected,
                "CRC-32 checksum mismatch: calculated 0x%08X, expected 0x%08X", good, good ^ 0xFFu);
  EXPECT_EQ(parse_binary_dump(dump, false).error(), expected);

  Bytes wrapped = DumpBuilder{v5_dump(1)}.crash(3, 88).bytes;
  const uint32_t header_crc = crc32(std::span(wrapped).first(16));
  wrapped[16] ^= 0x01;
  std::snprintf(expected, sizeof expected,
                "CRSH header CRC-32 mismatch: calculated 0x%08X, expected 0x%08X", header_crc,
                header_crc ^ 0x01u);
  EXPECT_EQ(parse_binary_dump(wrapped, false).error(), expected);
}

TEST(ParseBinaryDump, SalvageReturnsTheWholeRecordsOfACutArea) {
  // Five records declared, the third cut after 20 of its 48 bytes.
  const Bytes dump = cut(v5_dump(5), 4 + 2 * 48 + 28);
  const Result<ParsedDump> out = parse_binary_dump(dump, true);
  ASSERT_TRUE(out.ok()) << out.error();
  EXPECT_EQ(out->header.record_count, 5);
  ASSERT_EQ(out->records.size(), 2u);
  EXPECT_EQ(out->records[1].fn_address, 0x101u);
  // The 4 bytes at the cut are the third record's address, not a trailer.
  EXPECT_EQ(out->trailer_crc32, 0u);
  EXPECT_FALSE(out->crc_valid);
}

TEST(ParseBinaryDump, SalvageKeepsAStoredTrailerThatDiffers) {
  Bytes dump = v5_dump(2);
  dump.back() ^= 0x80;
  const Result<ParsedDump> out = parse_binary_dump(dump, true);
  ASSERT_TRUE(out.ok()) << out.error();
  EXPECT_EQ(out->records.size(), 2u);
  EXPECT_EQ(out->trailer_crc32, load_at<uint32_t>(dump, dump.size() - 4).value());
  EXPECT_FALSE(out->crc_valid);
}

TEST(ParseBinaryDump, CrashPayloadLengthBoundsTheDump) {
  // The payload length covers exactly the dump; the bytes after it (a second trailer) are ignored.
  const Bytes inner = v5_dump(1);
  DumpBuilder b{inner};
  b.crash(6, static_cast<uint32_t>(inner.size())).raw({1, 2, 3, 4, 5});
  const Result<ParsedDump> out = parse_binary_dump(b.bytes, false);
  ASSERT_TRUE(out.ok()) << out.error();
  ASSERT_TRUE(out->header.crash_info.has_value());
  EXPECT_EQ(out->header.crash_info->reason_name, "USER");
  EXPECT_EQ(out->header.crash_info->payload_len, inner.size());
  EXPECT_TRUE(out->crc_valid);
}

TEST(ParseBinaryDump, ExtendedBlockMovesTheRecords) {
  // Version 5, flag bit 0, two records: 32 + 96 + 96 + 4 bytes.
  DumpBuilder b;
  b.header(5, 2, 0x01).zeros(96);
  b.record_v5(1, 0, 1, 1, 1, 1).record_v5(2, 3, 1, 1, 1, 1).trailer();
  ASSERT_EQ(b.bytes.size(), 228u);
  const Result<ParsedDump> out = parse_binary_dump(b.bytes, false);
  ASSERT_TRUE(out.ok()) << out.error();
  EXPECT_EQ(out->header.header_size, 128u);
  ASSERT_TRUE(out->header.ext_metadata.has_value());
  EXPECT_EQ(out->header.ext_metadata->git_commit, "");
  EXPECT_EQ(out->records[1].caller_name(), "0x00000003");
}

// Golden fixtures shared with the page's decoder: NAME.bin with NAME.strict.json and
// NAME.salvage.json (a ParsedDump, or {"error":TEXT}).
std::vector<std::string> fixture_names() {
  return testing::golden_stems(std::filesystem::path(CELQOR_TESTDATA) / "dump", ".bin");
}

class GoldenDumpTest : public ::testing::TestWithParam<std::string> {};

TEST_P(GoldenDumpTest, MatchesExpectedJson) {
  const auto dir = std::filesystem::path(CELQOR_TESTDATA) / "dump";
  const std::string raw = testing::read_whole_file(dir / (GetParam() + ".bin"));
  const Bytes bytes(raw.begin(), raw.end());
  for (const auto& [salvage, suffix] :
       {std::pair{false, ".strict.json"}, {true, ".salvage.json"}}) {
    std::string expected = testing::read_whole_file(dir / (GetParam() + suffix));
    ASSERT_FALSE(expected.empty()) << GetParam() << suffix;
    while (expected.back() == '\n') expected.pop_back();
    const Result<ParsedDump> dump = parse_binary_dump(bytes, salvage);
    const std::string actual =
        dump.ok() ? parsed_dump_json(*dump) : "{\"error\":" + json_quote(dump.error()) + "}";
    EXPECT_EQ(actual, expected) << GetParam() << suffix;
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, GoldenDumpTest, ::testing::ValuesIn(fixture_names()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return info.param;
                         });

}  // namespace
}  // namespace celqor
