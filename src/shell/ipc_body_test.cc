#include "shell/ipc_body.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace celqor::shell {
namespace {

// Builds an envelope: u32 LE length-prefixed JSON, then (key, bytes) pairs.
class Envelope {
 public:
  explicit Envelope(std::string_view json) { part(json); }
  Envelope& buffer(std::string_view key, std::string_view bytes) {
    part(key);
    part(bytes);
    return *this;
  }
  Envelope& raw(std::string_view bytes) {
    data_.insert(data_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  std::vector<uint8_t> bytes() const { return data_; }

 private:
  void part(std::string_view text) {
    const auto n = static_cast<uint32_t>(text.size());
    for (int i = 0; i < 4; ++i) data_.push_back(static_cast<uint8_t>(n >> (8 * i)));
    data_.insert(data_.end(), text.begin(), text.end());
  }
  std::vector<uint8_t> data_;
};

struct ExpandCase {
  const char* name;
  std::vector<uint8_t> body;
  const char* json;  // nullptr: refused as malformed
};

class ExpandEnvelope : public testing::TestWithParam<ExpandCase> {};

TEST_P(ExpandEnvelope, Expands) {
  const ExpandCase& c = GetParam();
  auto json = expand_envelope(c.body);
  if (c.json == nullptr) {
    ASSERT_FALSE(json.ok()) << *json;
    EXPECT_EQ(json.error(), "malformed IPC request envelope");
  } else {
    ASSERT_TRUE(json.ok()) << json.error();
    EXPECT_EQ(*json, c.json);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExpandEnvelope,
    testing::Values(
        ExpandCase{"OnlyJson", Envelope(R"({"verifyCrc":true})").bytes(), R"({"verifyCrc":true})"},
        ExpandCase{"BufferAndOtherArguments",
                   Envelope(R"({"verifyCrc":false})")
                       .buffer("bytes", std::string("\0\x7f\xff", 3))
                       .bytes(),
                   R"({"bytes":[0,127,255],"verifyCrc":false})"},
        ExpandCase{"BufferAlone", Envelope("{}").buffer("bytes", "\x01\x02").bytes(),
                   R"({"bytes":[1,2]})"},
        ExpandCase{"EmptyBuffer", Envelope("{}").buffer("bytes", "").bytes(), R"({"bytes":[]})"},
        ExpandCase{"TwoBuffers", Envelope("{}").buffer("a", "\x01").buffer("b", "\x02").bytes(),
                   R"({"a":[1],"b":[2]})"},
        // A key is quoted as JSON, so it cannot break out of its string.
        ExpandCase{"KeyNeedsEscaping", Envelope("{}").buffer("a\"b", "\x05").bytes(),
                   R"({"a\"b":[5]})"},
        // Broken envelopes.
        ExpandCase{"Empty", {}, nullptr},
        ExpandCase{"JsonLengthPastTheEnd", {9, 0, 0, 0, '{', '}'}, nullptr},
        ExpandCase{"JsonNotAnObject", Envelope("[1]").bytes(), nullptr},
        ExpandCase{"KeyCutShort", Envelope("{}").raw(std::string("\x05\0\0\0ab", 6)).bytes(),
                   nullptr},
        ExpandCase{"ValueLengthPastTheEnd",
                   Envelope("{}").raw(std::string("\x01\0\0\0k\xff\xff\xff\xff", 9)).bytes(),
                   nullptr},
        ExpandCase{"TrailingPartialLength", Envelope("{}").raw(std::string("\x01\0", 2)).bytes(),
                   nullptr}),
    [](const testing::TestParamInfo<ExpandCase>& info) { return info.param.name; });

struct AnswerCase {
  const char* name;
  std::string json;
  std::optional<std::string> bytes;
};

class ByteArrayAnswer : public testing::TestWithParam<AnswerCase> {};

TEST_P(ByteArrayAnswer, RecognisesOnlyCanonicalByteArrays) {
  EXPECT_EQ(byte_array_answer(GetParam().json), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ByteArrayAnswer,
    testing::Values(
        AnswerCase{"Bytes", "[80,82,79]", std::string("PRO")},
        AnswerCase{"Extremes", "[0,255,10,100]", std::string("\0\xff\x0a\x64", 4)},
        AnswerCase{"EmptyArray", "[]", std::string()},
        // Anything whose numbers would not come back as the same text stays JSON.
        AnswerCase{"Above255", "[256]", std::nullopt},
        AnswerCase{"FourDigits", "[1000]", std::nullopt},
        AnswerCase{"LeadingZero", "[01]", std::nullopt},
        AnswerCase{"Negative", "[-1]", std::nullopt}, AnswerCase{"Fraction", "[1.5]", std::nullopt},
        AnswerCase{"Exponent", "[1e2]", std::nullopt}, AnswerCase{"Spaces", "[1, 2]", std::nullopt},
        AnswerCase{"TrailingComma", "[1,]", std::nullopt},
        AnswerCase{"LeadingComma", "[,1]", std::nullopt},
        AnswerCase{"Nested", "[[1]]", std::nullopt},
        AnswerCase{"Object", R"({"a":1})", std::nullopt}, AnswerCase{"Null", "null", std::nullopt},
        AnswerCase{"Unclosed", "[1,2", std::nullopt}),
    [](const testing::TestParamInfo<AnswerCase>& info) { return info.param.name; });

TEST(ByteArrayJson, RoundTripsEveryByteValue) {
  std::vector<uint8_t> all(256);
  for (unsigned i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
  std::string json;
  append_byte_array_json(json, all);
  EXPECT_TRUE(json.starts_with("[0,1,2,")) << json.substr(0, 20);
  EXPECT_TRUE(json.ends_with(",254,255]"));
  auto back = byte_array_answer(json);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, std::string(all.begin(), all.end()));
}

}  // namespace
}  // namespace celqor::shell
