/*
 * Checks decode_envelope on well-formed and broken bodies, and checks that a command reads the
 * same arguments from an envelope as from plain JSON. A small builder produces the bodies,
 * including deliberately cut ones. Decoded requests are flattened to one string, so a single
 * comparison covers the JSON, the part order, the keys and the bytes.
 */
#include "base/envelope.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json_args.h"
#include "base/json_writer.h"
#include "testing/test_platform.h"

namespace celqor {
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
  // Appends bytes without a length prefix, which is how the broken cases get lengths that do not
  // match their data.
  Envelope& raw(std::string_view bytes) {
    data_.insert(data_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  // Returns a copy, so a case can be built from a temporary Envelope in one expression.
  std::vector<uint8_t> bytes() const { return data_; }

 private:
  void part(std::string_view text) {
    const auto n = static_cast<uint32_t>(text.size());
    // Lowest byte first: the 18 characters of {"verifyCrc":true} give 18, 0, 0, 0.
    for (int i = 0; i < 4; ++i) data_.push_back(static_cast<uint8_t>(n >> (8 * i)));
    data_.insert(data_.end(), text.begin(), text.end());
  }
  std::vector<uint8_t> data_;
};

// The JSON object, then each part as " key=[bytes]".
std::string describe(const Request& request) {
  std::string out = request.body;
  for (const BinaryPart& part : request.parts) {
    JsonWriter bytes;
    bytes.bytes(part.bytes);
    out += " " + part.key + "=" + bytes.str();
  }
  return out;
}

struct DecodeCase {
  // Becomes the suffix of the test's name, so it must be unique within the suite and made of
  // letters and digits.
  const char* name;
  std::vector<uint8_t> body;
  const char* request;  // nullptr: refused as malformed
};

class DecodeEnvelope : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeEnvelope, Decodes) {
  const DecodeCase& c = GetParam();
  auto request = decode_envelope(c.body);
  if (c.request == nullptr) {
    // The streamed text is evaluated only when the assertion fails, that is when a request exists,
    // so the dereference does not touch a refused result.
    ASSERT_FALSE(request.ok()) << describe(*request);
    EXPECT_EQ(request.error(), "malformed IPC request envelope");
  } else {
    ASSERT_TRUE(request.ok()) << request.error();
    EXPECT_EQ(request->kind, Request::Kind::kJson);
    EXPECT_EQ(describe(*request), c.request);
  }
}

// Bodies with zero bytes are given as std::string with an explicit length, because a plain literal
// would end at its first zero. In KeyCutShort the 6 raw bytes announce a key of 5 but carry only
// "ab".
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeEnvelope,
    ::testing::Values(
        DecodeCase{"OnlyJson", Envelope(R"({"verifyCrc":true})").bytes(), R"({"verifyCrc":true})"},
        DecodeCase{"BufferAndOtherArguments",
                   Envelope(R"({"verifyCrc":false})")
                       .buffer("bytes", std::string("\0\x7f\xff", 3))
                       .bytes(),
                   R"({"verifyCrc":false} bytes=[0,127,255])"},
        DecodeCase{"BufferAlone", Envelope("{}").buffer("bytes", "\x01\x02").bytes(),
                   "{} bytes=[1,2]"},
        DecodeCase{"EmptyBuffer", Envelope("{}").buffer("bytes", "").bytes(), "{} bytes=[]"},
        DecodeCase{"TwoBuffersInOrder",
                   Envelope("{}").buffer("b", "\x01").buffer("a", "\x02").bytes(),
                   "{} b=[1] a=[2]"},
        // A key is never spliced into JSON text: it stays exactly as sent.
        DecodeCase{"KeyWithQuote", Envelope("{}").buffer("a\"b", "\x05").bytes(), "{} a\"b=[5]"},
        // Broken envelopes.
        DecodeCase{"Empty", {}, nullptr},
        DecodeCase{"JsonLengthPastTheEnd", {9, 0, 0, 0, '{', '}'}, nullptr},
        DecodeCase{"JsonNotAnObject", Envelope("[1]").bytes(), nullptr},
        DecodeCase{"JsonTooShort", Envelope("{").bytes(), nullptr},
        DecodeCase{"KeyCutShort", Envelope("{}").raw(std::string("\x05\0\0\0ab", 6)).bytes(),
                   nullptr},
        DecodeCase{"ValueLengthPastTheEnd",
                   Envelope("{}").raw(std::string("\x01\0\0\0k\xff\xff\xff\xff", 9)).bytes(),
                   nullptr},
        DecodeCase{"MissingValueLength", Envelope("{}").raw(std::string("\x01\0\0\0k", 5)).bytes(),
                   nullptr},
        DecodeCase{"TrailingPartialLength", Envelope("{}").raw(std::string("\x01\0", 2)).bytes(),
                   nullptr}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return info.param.name; });

// What a command reads from an envelope is what it reads from the same arguments as JSON.
TEST(DecodeEnvelope, CommandReadsTheSameArgumentsAsFromJson) {
  const auto read = [](const Request& request) {
    TestPlatform platform;
    CallContext call{"parse_stream_bytes", request, platform};
    ArgReader args(call);
    std::string out;
    for (uint8_t b : args.bytes("bytes")) out += std::to_string(b) + ",";
    out += args.boolean("verifyCrc") ? " crc" : " no crc";
    return args.ok() ? out : args.refusal().message;
  };
  // The body is a temporary that dies at the end of this statement, so the reads below depend on
  // the request owning its bytes.
  auto enveloped = decode_envelope(
      Envelope(R"({"verifyCrc":true})").buffer("bytes", std::string("\0\x01\xff", 3)).bytes());
  ASSERT_TRUE(enveloped.ok()) << enveloped.error();
  EXPECT_EQ(read(*enveloped), read(Request::json(R"({"bytes":[0,1,255],"verifyCrc":true})")));
  // The comparison above would also hold if both reads were refused with the same message; the
  // literal text rules that out.
  EXPECT_EQ(read(*enveloped), "0,1,255, crc");
}

}  // namespace
}  // namespace celqor
