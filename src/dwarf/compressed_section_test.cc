/*
 * Builds compressed sections in memory, with real zlib and zstd streams behind hand-made headers,
 * and checks that they unpack to the original bytes or fail with an exact error text. One
 * parameterized test serves both header forms, and each case carries its finished section bytes.
 * Broken cases come from the same builders, given a wrong size, type or signature or a damaged
 * stream, so each differs from a good section in one respect.
 */
#include "dwarf/compressed_section.h"

#include <gtest/gtest.h>
#include <zlib.h>
#include <zstd.h>

#include <string>

#include "testing/bytes.h"

namespace celqor {
namespace {

// The values step by 7 and wrap at 251 (0, 7, ... 245, then 1), so the pattern repeats every 251
// bytes. That makes it compressible while a lost or shifted byte still shows in the comparison.
std::vector<uint8_t> payload() {
  std::vector<uint8_t> out;
  for (int i = 0; i < 5000; ++i) out.push_back(static_cast<uint8_t>((i * 7) % 251));
  return out;
}

std::vector<uint8_t> zlib_of(const std::vector<uint8_t>& data) {
  // `size` goes in as the capacity of the buffer and comes back as the length written, hence the
  // resize below.
  uLongf size = compressBound(data.size());
  std::vector<uint8_t> out(size);
  EXPECT_EQ(compress2(out.data(), &size, data.data(), data.size(), 9), Z_OK);
  out.resize(size);
  return out;
}

std::vector<uint8_t> zstd_of(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out(ZSTD_compressBound(data.size()));
  const size_t size = ZSTD_compress(out.data(), out.size(), data.data(), data.size(), 3);
  EXPECT_FALSE(ZSTD_isError(size));
  out.resize(size);
  return out;
}

using testing::put_int;

// An ELF compression header followed by `stream`.
std::vector<uint8_t> chdr(uint32_t type, uint64_t size, bool is_64, bool little,
                          const std::vector<uint8_t>& stream) {
  std::vector<uint8_t> out;
  put_int(out, type, 4, little);
  if (is_64) {
    // The reserved field exists only in the 64-bit header; leaving it out would shift the size
    // that the reader sees.
    put_int(out, 0, 4, little);
    put_int(out, size, 8, little);
    put_int(out, 1, 8, little);
  } else {
    put_int(out, size, 4, little);
    put_int(out, 1, 4, little);
  }
  out.insert(out.end(), stream.begin(), stream.end());
  return out;
}

std::vector<uint8_t> zdebug(uint64_t size, const std::vector<uint8_t>& stream,
                            std::string magic = "ZLIB") {
  std::vector<uint8_t> out(magic.begin(), magic.end());
  // Big-endian whatever the target's byte order, as this header form requires.
  put_int(out, size, 8, false);
  out.insert(out.end(), stream.begin(), stream.end());
  return out;
}

// `is_64` and `little` have no effect on a case with `zdebug_form` set, since decompress_zdebug
// takes neither.
struct Case {
  const char* name;
  std::vector<uint8_t> section;
  bool zdebug_form;
  bool is_64;
  bool little;
  std::string error;  // empty: decompresses to payload()
};

class CompressedSectionTest : public ::testing::TestWithParam<Case> {};

TEST_P(CompressedSectionTest, DecompressesOrRefuses) {
  const Case& c = GetParam();
  auto out = c.zdebug_form ? decompress_zdebug(c.section)
                           : decompress_elf_chdr(c.section, c.is_64, c.little);
  if (c.error.empty()) {
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_EQ(*out, payload());
  } else {
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error(), c.error);
  }
}

// `drop` must not exceed the size of `v`, or the subtraction wraps round to a huge length.
std::vector<uint8_t> truncated(std::vector<uint8_t> v, size_t drop) {
  v.resize(v.size() - drop);
  return v;
}

std::vector<uint8_t> corrupted(std::vector<uint8_t> v) {
  // Starting at index 2 keeps the two-byte zlib header whole, so zlib fails in the data behind it.
  // In a zstd stream index 2 lies inside the four-byte magic number, so the frame is not even
  // recognised.
  for (size_t i = 2; i < v.size(); i += 3) v[i] ^= 0x5a;
  return v;
}

// Must equal the length of payload(), because the good cases declare exactly this size.
const uint64_t kSize = 5000;

// The size cases lie one byte to either side of the truth. With 5001 declared, the stream ends at
// 5000 and the text gives that count. With 4999 declared, the output fills up, the probe finds one
// byte more, and the text names 4999 + 1 = 5000 as the size reached. The texts for corrupt streams
// include the library's own message, so they depend on its wording and on the exact compressed
// bytes.
INSTANTIATE_TEST_SUITE_P(
    Sections, CompressedSectionTest,
    ::testing::Values(
        Case{"zlib_elf64_le", chdr(1, kSize, true, true, zlib_of(payload())), false, true, true,
             ""},
        Case{"zlib_elf32_be", chdr(1, kSize, false, false, zlib_of(payload())), false, false, false,
             ""},
        Case{"zstd_elf64_le", chdr(2, kSize, true, true, zstd_of(payload())), false, true, true,
             ""},
        Case{"zstd_elf32_be", chdr(2, kSize, false, false, zstd_of(payload())), false, false, false,
             ""},
        Case{"zdebug", zdebug(kSize, zlib_of(payload())), true, false, true, ""},
        // A declaration far above anything an image of 64 MiB can need: refused before allocating.
        Case{"declared_size_above_cap",
             chdr(1, (uint64_t{1} << 30) + 1, true, true, zlib_of(payload())), false, true, true,
             "declared decompressed size 1073741825 exceeds the limit of 1073741824 bytes"},
        Case{"zdebug_declared_size_huge", zdebug(~uint64_t{0}, zlib_of(payload())), true, true,
             true,
             "declared decompressed size 18446744073709551615 exceeds the limit of 1073741824 "
             "bytes"},
        // The stream yields fewer / more bytes than declared.
        Case{"zlib_declared_too_large", chdr(1, kSize + 1, true, true, zlib_of(payload())), false,
             true, true, "decompressed size is 5000, declared 5001"},
        Case{"zlib_declared_too_small", chdr(1, kSize - 1, true, true, zlib_of(payload())), false,
             true, true, "decompressed size exceeds 5000, declared 4999"},
        Case{"zstd_declared_too_large", chdr(2, kSize + 1, true, true, zstd_of(payload())), false,
             true, true, "decompressed size is 5000, declared 5001"},
        Case{"zstd_declared_too_small", chdr(2, kSize - 1, true, true, zstd_of(payload())), false,
             true, true, "decompressed size exceeds 5000, declared 4999"},
        // Broken streams.
        Case{"zlib_truncated_stream", chdr(1, kSize, true, true, truncated(zlib_of(payload()), 20)),
             false, true, true, "truncated zlib data"},
        Case{"zlib_corrupt_stream", chdr(1, kSize, true, true, corrupted(zlib_of(payload()))),
             false, true, true, "corrupt zlib data: invalid stored block lengths"},
        Case{"zstd_truncated_stream", chdr(2, kSize, true, true, truncated(zstd_of(payload()), 20)),
             false, true, true, "truncated zstd data"},
        Case{"zstd_not_a_frame", chdr(2, kSize, true, true, corrupted(zstd_of(payload()))), false,
             true, true, "corrupt zstd data: Unknown frame descriptor"},
        // Headers.
        Case{"unknown_compression_type", chdr(3, kSize, true, true, zlib_of(payload())), false,
             true, true, "unsupported compression type 3"},
        Case{"chdr_truncated",
             {1, 0, 0, 0, 0},
             false,
             true,
             true,
             "compression header is truncated"},
        Case{"zdebug_header_truncated",
             {'Z', 'L', 'I', 'B', 0},
             true,
             true,
             true,
             "compressed section header is truncated"},
        Case{"zdebug_without_signature", zdebug(kSize, zlib_of(payload()), "ZLIX"), true, true,
             true, "compressed section lacks the ZLIB signature"}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty payload still compresses to a frame with a few bytes. No output space is ever given, so
// the frame is read by the probe alone, which must find its end and no surplus byte.
TEST(CompressedSection, EmptyStreamOfDeclaredSizeZero) {
  auto out = decompress_section(Compression::kZstd, zstd_of({}), 0);
  ASSERT_TRUE(out.ok()) << out.error();
  EXPECT_TRUE(out->empty());
}

}  // namespace
}  // namespace celqor
