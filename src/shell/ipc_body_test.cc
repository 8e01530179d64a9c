/*
 * Checks which form an answer's body takes and that its content is exact. Each case gives a
 * payload, the expected form and the expected data, and one test body compares them.
 */
#include "shell/ipc_body.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace celqor::shell {
namespace {

std::vector<uint8_t> counting(size_t n) {
  std::vector<uint8_t> out(n);
  // Values wrap after 255, so 1024 bytes hold every byte value four times, zero and those above
  // 127 included.
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(i);
  return out;
}

struct BodyCase {
  const char* name;
  Payload payload;
  bool bytes;
  std::string data;
};

class AnswerBodies : public testing::TestWithParam<BodyCase> {};

TEST_P(AnswerBodies, LargeByteArraysGoAsBytesEverythingElseAsJson) {
  const AnswerBody body = answer_body(GetParam().payload);
  EXPECT_EQ(body.bytes, GetParam().bytes);
  EXPECT_EQ(body.data, GetParam().data);
}

// Exactly the threshold, the smallest byte array that must travel raw.
const std::vector<uint8_t> kLarge = counting(kMinBytesAnswer);

// "[1,1,...,1]": looks like a byte array but is JSON text.
std::string ones(size_t n) {
  // Gives 2n + 1 characters: 4096 ones make 8193, well past the threshold, so length alone must
  // not select the raw form.
  std::string out = "[1";
  for (size_t i = 1; i < n; ++i) out += ",1";
  return out + "]";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnswerBodies,
    testing::Values(
        BodyCase{"JsonText", Payload(R"({"a":[1,2]})"), false, R"({"a":[1,2]})"},
        // A long JSON array of small numbers that is not a byte-array answer stays text.
        BodyCase{"LongJsonArray", Payload(ones(4 * kMinBytesAnswer)), false,
                 ones(4 * kMinBytesAnswer)},
        BodyCase{"ShortBytesAsJson", Payload::byte_array({0, 127, 255}), false, "[0,127,255]"},
        BodyCase{"EmptyBytesAsJson", Payload::byte_array({}), false, "[]"},
        BodyCase{"LongBytesRaw", Payload::byte_array(kLarge), true,
                 std::string(kLarge.begin(), kLarge.end())}),
    [](const testing::TestParamInfo<BodyCase>& info) { return info.param.name; });

}  // namespace
}  // namespace celqor::shell
