#include "protocol/protocol_commands.h"

#include <gtest/gtest.h>

#include <string>

#include "base/crc32.h"
#include "protocol/dump_columns.h"
#include "protocol/dump_decoder.h"
#include "testing/test_platform.h"

namespace celqor {
namespace {

// Runs `command` with the JSON arguments; the answer.
Answer answer_of(const std::string& args, const std::string& command) {
  CommandTable table;
  register_protocol_commands(table);
  const CommandSpec* spec = table.find(command);
  EXPECT_NE(spec, nullptr);
  if (spec == nullptr) return make_error("missing");
  EXPECT_EQ(spec->mode, RunMode::kTask);
  TestPlatform platform;
  const Request request = Request::json(args);
  CallContext context{command, request, platform};
  return spec->handler(context);
}

// Runs parse_dump_bytes with the JSON arguments; "ok: JSON" or "error: TEXT".
std::string call(const std::string& args) {
  const Answer answer = answer_of(args, "parse_dump_bytes");
  return answer ? "ok: " + *answer : "error: " + answer.error();
}

// A version 2 dump with one record (function 0x1C, 3 calls, 30 cycles, min 9, max 11).
std::vector<uint8_t> v2_dump() {
  std::vector<uint8_t> b = {'P', 'R', 'O',  'F', 2, 0, 1, 0, 0xE8, 3, 0,  0, 0, 0,
                            0,   0,   0x1C, 0,   0, 0, 3, 0, 0,    0, 30, 0, 0, 0,
                            0,   0,   0,    0,   9, 0, 0, 0, 11,   0, 0,  0};
  const uint32_t crc = crc32(b);
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(crc >> (8 * i)));
  return b;
}

std::string json_array(const std::vector<uint8_t>& bytes) {
  std::string out = "[";
  // Appended piece by piece: GCC 12 at -O3 misreads `"," + std::to_string(...)` as an overlapping
  // copy (-Wrestrict).
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += ',';
    out += std::to_string(bytes[i]);
  }
  return out + "]";
}

TEST(ParseDumpBytes, AnswersTheParsedDumpJson) {
  const std::vector<uint8_t> dump = v2_dump();
  const std::string expected = "ok: " + parsed_dump_json(*parse_binary_dump(dump, false));
  EXPECT_EQ(call(R"({"bytes":)" + json_array(dump) + R"(,"salvage":false})"), expected);
  EXPECT_NE(expected.find(R"("functionName":"0x0000001C")"), std::string::npos);
}

struct CommandCase {
  std::string name;
  std::string args;
  std::string answer;
};

class ParseDumpBytesRefusals : public testing::TestWithParam<CommandCase> {};

TEST_P(ParseDumpBytesRefusals, Answers) { EXPECT_EQ(call(GetParam().args), GetParam().answer); }

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseDumpBytesRefusals,
    testing::Values(
        CommandCase{"MissingSalvage", R"({"bytes":[80,82,79,70]})",
                    "error: invalid args `salvage` for command `parse_dump_bytes`: command "
                    "parse_dump_bytes missing required key salvage"},
        CommandCase{"MissingBytes", R"({"salvage":true})",
                    "error: invalid args `bytes` for command `parse_dump_bytes`: command "
                    "parse_dump_bytes missing required key bytes"},
        // The decoder's own failure passes through unchanged.
        CommandCase{"DecoderFailure", R"({"bytes":[80,82,79,70,9,0],"salvage":true})",
                    "error: Unsupported PROF-BIN version: 9"},
        CommandCase{"QuotesInTheMagicText", R"({"bytes":[1,2,3,4,5,6,7,8],"salvage":false})",
                    "error: Invalid magic signature (expected b\"PROF\")"}),
    [](const testing::TestParamInfo<CommandCase>& info) { return info.param.name; });

// A byte above 255 is refused by the argument reader before the decoder runs.
TEST(ParseDumpBytes, RefusesAByteAbove255) {
  const std::string answer = call(R"({"bytes":[80,82,79,256],"salvage":false})");
  EXPECT_EQ(answer.rfind("error: invalid args `bytes` for command `parse_dump_bytes`: ", 0), 0u)
      << answer;
}

// The columnar command decodes the same way: its answer is the bytes of the dump's columns, and its
// failures are the decoder's texts or the argument reader's, with its own name.
TEST(ParseDumpColumns, AnswersTheColumnsOfTheSameDump) {
  const std::vector<uint8_t> dump = v2_dump();
  const Answer answer =
      answer_of(R"({"bytes":)" + json_array(dump) + R"(,"salvage":false})", "parse_dump_columns");
  ASSERT_TRUE(answer) << answer.error();
  ASSERT_TRUE(answer->is_bytes());
  EXPECT_EQ(answer->bytes(), *parsed_dump_columns(*parse_binary_dump(dump, false)));
}

TEST(ParseDumpColumns, RefusesAsTheJsonCommandDoes) {
  for (const std::string args : {R"({"bytes":[80,82,79,70,9,0],"salvage":true})",
                                 R"({"bytes":[1,2,3,4,5,6,7,8],"salvage":false})"}) {
    const Answer answer = answer_of(args, "parse_dump_columns");
    ASSERT_FALSE(answer);
    EXPECT_EQ("error: " + answer.error(), call(args));
  }
  const Answer missing = answer_of(R"({"bytes":[80,82,79,70]})", "parse_dump_columns");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(),
            "invalid args `salvage` for command `parse_dump_columns`: command parse_dump_columns "
            "missing required key salvage");
}

}  // namespace
}  // namespace celqor
