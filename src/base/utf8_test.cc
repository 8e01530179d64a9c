#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace celqor {
namespace {

struct Utf8Case {
  const char* name;
  std::vector<uint8_t> input;
  std::string expected;  // as a browser's TextDecoder("utf-8") answers
};

const std::string R = "\xEF\xBF\xBD";  // U+FFFD

class DecodeUtf8Lossy : public testing::TestWithParam<Utf8Case> {};

TEST_P(DecodeUtf8Lossy, MatchesTextDecoder) {
  EXPECT_EQ(decode_utf8_lossy(std::span<const uint8_t>(GetParam().input)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeUtf8Lossy,
    testing::Values(Utf8Case{"Empty", {}, ""}, Utf8Case{"Ascii", {'a', 'b'}, "ab"},
                    Utf8Case{"TwoByte", {0xC3, 0xA9}, "\xC3\xA9"},
                    Utf8Case{"FourByte", {0xF0, 0x9F, 0x98, 0x80}, "\xF0\x9F\x98\x80"},
                    // A lone continuation byte is one maximal invalid subsequence.
                    Utf8Case{"LoneContinuation", {'a', 0x80, 'b'}, "a" + R + "b"},
                    // A truncated 3-byte sequence (E2 82) at the end is replaced once, not twice.
                    Utf8Case{"TruncatedAtEnd", {'a', 0xE2, 0x82}, "a" + R},
                    // A truncated sequence followed by ASCII: one replacement, the ASCII kept.
                    Utf8Case{"TruncatedThenAscii", {0xE2, 0x82, 'x'}, R + "x"},
                    // Overlong encodings: C0/C1 are never valid; each byte is its own subsequence.
                    Utf8Case{"OverlongC0", {0xC0, 0xAF}, R + R},
                    // E0 must be followed by A0..BF: E0 80 is two subsequences.
                    Utf8Case{"OverlongE0", {0xE0, 0x80, 0x80}, R + R + R},
                    // Surrogates (ED A0..BF) are invalid.
                    Utf8Case{"Surrogate", {0xED, 0xA0, 0x80}, R + R + R},
                    // Above U+10FFFF.
                    Utf8Case{"AboveMax", {0xF4, 0x90, 0x80, 0x80}, R + R + R + R},
                    Utf8Case{"F5Lead", {0xF5, 'a'}, R + "a"},
                    Utf8Case{"TruncatedFourByte", {0xF0, 0x9F, 0x98}, R}),
    [](const auto& info) { return info.param.name; });

TEST(IsValidUtf8, AcceptsWellFormedRejectsBroken) {
  EXPECT_TRUE(is_valid_utf8("plain \xC3\xA9"));
  EXPECT_FALSE(is_valid_utf8("\xC3"));
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));
}

}  // namespace
}  // namespace celqor
