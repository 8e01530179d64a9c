/*
 * Checks the embedded file table: lookup by path, unpacking and content types. The data is
 * compressed by the tests themselves, so each case controls both the stream and the size recorded
 * beside it. The corrupt and content-type cases are tables of parameters, each run through one
 * test body.
 */
#include "shell/assets.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace celqor::shell {
namespace {

std::vector<uint8_t> brotli(const std::string& text) {
  // Holds the buffer's capacity at first; the encoder replaces it with the compressed length, to
  // which the buffer is then cut. Without that cut the stream would carry unused bytes at its end.
  size_t size = BrotliEncoderMaxCompressedSize(text.size()) + 16;
  std::vector<uint8_t> out(size);
  EXPECT_TRUE(BrotliEncoderCompress(
      BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
      reinterpret_cast<const uint8_t*>(text.data()), &size, out.data()));
  out.resize(size);
  return out;
}

TEST(Assets, RootServesTheDocumentAndUnknownPathsServeNothing) {
  const std::vector<uint8_t> data = brotli("x");
  const EmbeddedAsset assets[] = {{"/index.html", data, 1}, {"/assets/index-a1.js", data, 1}};
  // Addresses are compared, so the lookup must answer the entry of this very table and not a copy.
  EXPECT_EQ(find_asset(assets, "/"), &assets[0]);
  EXPECT_EQ(find_asset(assets, "/index.html"), &assets[0]);
  EXPECT_EQ(find_asset(assets, "/assets/index-a1.js"), &assets[1]);
  // Lookup is exact: neither another letter case, a directory nor an empty path falls back to the
  // document.
  EXPECT_EQ(find_asset(assets, "/assets/index-a1.JS"), nullptr);
  EXPECT_EQ(find_asset(assets, "/assets/"), nullptr);
  EXPECT_EQ(find_asset(assets, ""), nullptr);
}

TEST(Assets, DecompressesToTheRecordedBytes) {
  std::string text(100000, 'a');
  // Every seventh byte becomes a digit ('0' at 0, '7' at 7, '4' at 14), so a misplaced or lost
  // stretch would show, which a run of one letter would hide.
  for (size_t i = 0; i < text.size(); i += 7) text[i] = static_cast<char>('0' + i % 10);
  const std::vector<uint8_t> data = brotli(text);
  auto bytes = decompress_asset({"/index.html", data, text.size()});
  ASSERT_TRUE(bytes.ok()) << bytes.error();
  EXPECT_EQ(*bytes, text);
}

struct CorruptCase {
  // Becomes part of the test's name, so it must be unique in its suite and made of characters
  // GoogleTest accepts there.
  const char* name;
  std::vector<uint8_t> data;
  // The unpacked size the table claims, which may differ from what the stream really holds.
  size_t recorded;
};

class AssetsCorrupt : public testing::TestWithParam<CorruptCase> {};

TEST_P(AssetsCorrupt, IsRefusedNotServedShort) {
  const CorruptCase& c = GetParam();
  auto bytes = decompress_asset({"/assets/index-a1.css", c.data, c.recorded});
  ASSERT_FALSE(bytes.ok());
  EXPECT_EQ(bytes.error(), "embedded asset /assets/index-a1.css is corrupt");
}

// Keeps the first half of a compressed stream. Its case records the true size (5000 + 4 = 5004),
// so only the missing end can cause the refusal.
std::vector<uint8_t> truncated(std::vector<uint8_t> v) {
  v.resize(v.size() / 2);
  return v;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AssetsCorrupt,
    testing::Values(
        // The stream holds 11 bytes but the table says 10: the stored data is not the file.
        CorruptCase{"LongerThanRecorded", brotli("hello world"), 10},
        // The table says 12: one byte would be missing when served.
        CorruptCase{"ShorterThanRecorded", brotli("hello world"), 12},
        // Half a stream: the decoder never reaches its end.
        CorruptCase{"TruncatedStream", truncated(brotli(std::string(5000, 'q') + "tail")), 5004},
        // Not brotli at all.
        CorruptCase{"Garbage", {0xff, 0xff, 0xff, 0xff}, 4}),
    [](const testing::TestParamInfo<CorruptCase>& info) { return info.param.name; });

struct MimeCase {
  const char* name;
  const char* path;
  const char* type;
};

class AssetsMime : public testing::TestWithParam<MimeCase> {};

TEST_P(AssetsMime, FromExtension) { EXPECT_EQ(mime_type_for(GetParam().path), GetParam().type); }

// "/a.map" has an extension the table does not list and "/LICENSE" has none; both must reach the
// same fallback type.
INSTANTIATE_TEST_SUITE_P(
    Cases, AssetsMime,
    testing::Values(MimeCase{"Document", "/index.html", "text/html; charset=utf-8"},
                    MimeCase{"Script", "/assets/index-Bx1.js", "text/javascript; charset=utf-8"},
                    MimeCase{"Stylesheet", "/assets/index-Bx1.css", "text/css; charset=utf-8"},
                    MimeCase{"Svg", "/logo.svg", "image/svg+xml"},
                    // A dot in a directory name is not an extension.
                    MimeCase{"DotInDirectory", "/assets.js/readme", "application/octet-stream"},
                    MimeCase{"NoExtension", "/LICENSE", "application/octet-stream"},
                    MimeCase{"UnknownExtension", "/a.map", "application/octet-stream"}),
    [](const testing::TestParamInfo<MimeCase>& info) { return info.param.name; });

}  // namespace
}  // namespace celqor::shell
