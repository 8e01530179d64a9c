/*
 * Feeds request bodies to the argument readers and compares the value read, or the refusal, as one
 * string. Two tables carry most of the checks: a row pairs a body with a reader function and the
 * text expected, and read_args() runs it over a fresh ArgReader. The first table covers JSON
 * members, the second covers byte parts that stand in for them. The single tests after them look
 * at round trips, failure order, bodies of the wrong form and channels.
 */
#include "base/json_args.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/json_writer.h"
#include "testing/test_platform.h"

namespace celqor {
namespace {

// Runs `read` over an ArgReader for command "cmd" with the given JSON body and answers either the
// text the read produced or the refusal.
std::string read_args(const Request& request, const std::function<std::string(ArgReader&)>& read) {
  TestPlatform platform;
  CallContext call{"cmd", request, platform};
  ArgReader args(call);
  std::string out = read(args);
  // The read comes first and ok() after it, because a failed reader still answers a default. The
  // `refused: ` in front keeps a refusal from passing for a value.
  if (!args.ok()) return "refused: " + args.refusal().message;
  return out;
}

std::string read_json(const std::string& body, const std::function<std::string(ArgReader&)>& read) {
  return read_args(Request::json(body), read);
}

struct ArgCase {
  // Becomes the suffix of the test's name, so it has to be unique in its table and use only
  // letters, digits and underscores.
  const char* name;
  std::string body;
  std::function<std::string(ArgReader&)> read;
  std::string expected;
};

std::string num(uint64_t v) { return std::to_string(v); }

// The readers used by the tables turn a value into text and ask for the key `v`, which kPrefix
// names as well.
const auto kU16 = [](ArgReader& a) { return num(a.u16("v")); };
const auto kU32 = [](ArgReader& a) { return num(a.u32("v")); };
const auto kU64 = [](ArgReader& a) { return num(a.u64("v")); };
const auto kBool = [](ArgReader& a) { return std::string(a.boolean("v") ? "true" : "false"); };
const auto kString = [](ArgReader& a) { return a.string("v"); };
// The marker keeps an absent value apart from an empty string.
const auto kOptString = [](ArgReader& a) { return a.optional_string("v").value_or("<none>"); };
const auto kBytes = [](ArgReader& a) {
  std::string out;
  // Each number ends in ';', so 80 and 82 read as `80;82;` and an empty array as the empty string.
  for (uint8_t b : a.bytes("v")) out += num(b) + ";";
  return out;
};
const auto kU64s = [](ArgReader& a) {
  std::string out;
  for (uint64_t v : a.u64_array("v")) out += num(v) + ";";
  return out;
};
const auto kJson = [](ArgReader& a) { return a.json("v"); };
const auto kOptJson = [](ArgReader& a) { return a.optional_json("v").value_or("<none>"); };

// Holds for key v and command cmd only; a test with another key spells out the whole text.
const std::string kPrefix = "refused: invalid args `v` for command `cmd`: ";

class ArgReaderCases : public testing::TestWithParam<ArgCase> {};

TEST_P(ArgReaderCases, ReadsOrRefuses) {
  EXPECT_EQ(read_json(GetParam().body, GetParam().read), GetParam().expected);
}

// The rows sit on the edges of the rules. 65535 fits u16 and 65536 does not; 18446744073709551616
// overflows even the 64-bit parse yet is still reported as an integer out of range. `1e3` is
// refused and shown as `1000.0`, since the description prints the double and not the source text.
// In the byte rows a faulty element makes the quick scan give up, and the expected text comes from
// the slower walk. Null is refused for a number, kept as `null` by json() and taken as absent by
// the optional readers.
INSTANTIATE_TEST_SUITE_P(
    Table, ArgReaderCases,
    testing::Values(
        ArgCase{"U16Max", R"({"v":65535})", kU16, "65535"},
        ArgCase{"U32Above", R"({"v":4294967296})", kU32,
                kPrefix + "invalid value: integer `4294967296`, expected u32"},
        ArgCase{"PortAbove", R"({"v":65536})", kU16,
                kPrefix + "invalid value: integer `65536`, expected u16"},
        ArgCase{"U32Max", R"({"v":4294967295})", kU32, "4294967295"},
        ArgCase{"U64Max", R"({"v":18446744073709551615})", kU64, "18446744073709551615"},
        ArgCase{"U64Above", R"({"v":18446744073709551616})", kU64,
                kPrefix + "invalid value: integer `18446744073709551616`, expected u64"},
        ArgCase{"NegativeTimeout", R"({"v":-1})", kU64,
                kPrefix + "invalid value: integer `-1`, expected u64"},
        ArgCase{"Fraction", R"({"v":1.5})", kU64,
                kPrefix + "invalid type: floating point `1.5`, expected u64"},
        ArgCase{"WholeFloat", R"({"v":2.0})", kU64,
                kPrefix + "invalid type: floating point `2.0`, expected u64"},
        ArgCase{"Exponent", R"({"v":1e3})", kU64,
                kPrefix + "invalid type: floating point `1000.0`, expected u64"},
        ArgCase{"StringForNumber", R"({"v":"12"})", kU64,
                kPrefix + "invalid type: string \"12\", expected u64"},
        ArgCase{"NullForNumber", R"({"v":null})", kU64,
                kPrefix + "invalid type: null, expected u64"},
        ArgCase{"Missing", R"({"w":1})", kU64, kPrefix + "command cmd missing required key v"},
        ArgCase{"BoolTrue", R"({"v":true})", kBool, "true"},
        ArgCase{"BoolFalseWithSpaces", R"({ "v" : false })", kBool, "false"},
        ArgCase{"BoolFromInteger", R"({"v":1})", kBool,
                kPrefix + "invalid type: integer `1`, expected a boolean"},
        ArgCase{"BoolFromString", R"({"v":"true"})", kBool,
                kPrefix + "invalid type: string \"true\", expected a boolean"},
        ArgCase{"StringEscapes", R"({"v":"a\"b\u00e9"})", kString, "a\"b\xC3\xA9"},
        ArgCase{"StringFromArray", R"({"v":[1]})", kString,
                kPrefix + "invalid type: sequence, expected a string"},
        ArgCase{"OptionalNull", R"({"v":null})", kOptString, "<none>"},
        ArgCase{"OptionalAbsent", R"({})", kOptString, "<none>"},
        ArgCase{"OptionalValue", R"({"v":"x"})", kOptString, "x"},
        ArgCase{"OptionalWrongType", R"({"v":3})", kOptString,
                kPrefix + "invalid type: integer `3`, expected a string"},
        ArgCase{"Bytes", R"({"v":[80, 82,79 ,0,255]})", kBytes, "80;82;79;0;255;"},
        ArgCase{"BytesEmpty", R"({"v":[]})", kBytes, ""},
        ArgCase{"ByteAbove", R"({"v":[1,256]})", kBytes,
                kPrefix + "invalid value: integer `256`, expected u8"},
        ArgCase{"ByteNegative", R"({"v":[-1]})", kBytes,
                kPrefix + "invalid value: integer `-1`, expected u8"},
        ArgCase{"ByteLeadingZero", R"({"v":[01]})", kBytes, kPrefix + "invalid JSON value `01`"},
        ArgCase{"ByteString", R"({"v":["1"]})", kBytes,
                kPrefix + "invalid type: string \"1\", expected u8"},
        ArgCase{"ByteFraction", R"({"v":[1.5]})", kBytes,
                kPrefix + "invalid type: floating point `1.5`, expected u8"},
        ArgCase{"BytesFromObject", R"({"v":{"0":1}})", kBytes,
                kPrefix + "invalid type: map, expected a sequence"},
        ArgCase{"U64Array", R"({"v":[0,4096,18446744073709551615]})", kU64s,
                "0;4096;18446744073709551615;"},
        ArgCase{"U64ArrayNegative", R"({"v":[1,-2]})", kU64s,
                kPrefix + "invalid value: integer `-2`, expected u64"},
        ArgCase{"JsonObjectCompacted", R"({"v": {"a" : [1, 2], "b": null}})", kJson,
                R"({"a":[1,2],"b":null})"},
        ArgCase{"JsonNull", R"({"v":null})", kJson, "null"},
        ArgCase{"OptionalJsonNull", R"({"v":null})", kOptJson, "<none>"},
        ArgCase{"OptionalJsonValue", R"({"v":[true]})", kOptJson, "[true]"}),
    [](const auto& info) { return info.param.name; });

// A byte-buffer part reads as the member of its key whose value is the array of its bytes.
struct PartCase {
  const char* name;
  std::string body;
  std::function<std::string(ArgReader&)> read;
  std::string expected;
};

class ArgReaderParts : public testing::TestWithParam<PartCase> {};

TEST_P(ArgReaderParts, ReadAsTheArrayOfTheirBytes) {
  // Both parts carry the key v, so a reader that took the last one would answer 7 and not 0, 80,
  // 255.
  const Request request = Request::json(GetParam().body, {{"v", {0, 80, 255}}, {"v", {7}}});
  EXPECT_EQ(read_args(request, GetParam().read), GetParam().expected);
}

// Array and JSON readers accept the part, while scalar readers refuse it as a sequence, the same
// as they would a JSON array. For the channel row the part first turns into `[0,80,255]`, which is
// then refused because an array has no label.
INSTANTIATE_TEST_SUITE_P(
    Table, ArgReaderParts,
    testing::Values(
        // The first part of a key wins, also over a member of the same name.
        PartCase{"Bytes", R"({"v":[1]})", kBytes, "0;80;255;"},
        PartCase{"U64Array", "{}", kU64s, "0;80;255;"}, PartCase{"Json", "{}", kJson, "[0,80,255]"},
        PartCase{"OptionalJson", "{}", kOptJson, "[0,80,255]"},
        PartCase{"U32", "{}", kU32, kPrefix + "invalid type: sequence, expected u32"},
        PartCase{"Bool", "{}", kBool, kPrefix + "invalid type: sequence, expected a boolean"},
        PartCase{"OptionalString", "{}", kOptString,
                 kPrefix + "invalid type: sequence, expected a string"},
        PartCase{"Channel", "{}", [](ArgReader& a) { return a.channel("v") ? "opened" : ""; },
                 kPrefix + "invalid type: sequence, expected a channel"},
        // The JSON object is still read first: a broken one is refused as before.
        PartCase{"BrokenJson", "[1]", kBytes,
                 kPrefix + "invalid JSON arguments: The JSON element does not have the requested "
                           "type."}),
    [](const auto& info) { return info.param.name; });

TEST(ArgReader, ReadsBackEveryByteValueTheWriterWrites) {
  // All 256 values together cover numbers of one, two and three digits, and so each way the digit
  // scan can accept an element.
  std::vector<uint8_t> all(256);
  for (unsigned i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
  JsonWriter json;
  json.begin_object().key("v").bytes(all).end_object();
  TestPlatform platform;
  const Request request = Request::json(json.str());
  CallContext call{"cmd", request, platform};
  ArgReader args(call);
  EXPECT_EQ(args.bytes("v"), all);
  EXPECT_TRUE(args.ok());
}

// The body lacks `bytes` and holds a number under `b`. Both reads would fail, but the second
// returns before it looks at its key, so the text names `bytes`.
TEST(ArgReader, TheFirstFailingArgumentInReadOrderIsReported) {
  const std::string out = read_json(R"({"b": 300})", [](ArgReader& a) {
    a.bytes("bytes");  // missing: the first failure
    a.boolean("b");    // also bad, but later
    return std::string();
  });
  EXPECT_EQ(out,
            "refused: invalid args `bytes` for command `cmd`: command cmd missing required key "
            "bytes");
}

// With a raw body the refusal comes before any parsing; the bytes themselves play no part in it.
TEST(ArgReader, RawBodyRefusesNamedArguments) {
  const std::string out = read_args(Request::raw("\x7f"
                                                 "ELF"),
                                    kU64);
  EXPECT_EQ(out, kPrefix +
                     "command cmd expected a value for key v but the IPC call used a bytes "
                     "payload");
}

TEST(ArgReader, BodyThatIsNotAnObject) {
  // The array parses but isn't an object, and the other two aren't JSON documents at all.
  for (const char* body : {"[1]", "not json", ""}) {
    const std::string out = read_json(body, kU64);
    // rfind with position 0 tests for a prefix. The rest of the text comes from simdjson, so it is
    // left open here.
    EXPECT_EQ(out.rfind(kPrefix, 0), 0u) << body;
  }
}

TEST(ArgReader, ChannelIsOpenedThroughThePlatform) {
  TestPlatform platform;
  const Request request = Request::json(R"({"progress": {"$channel": 7}})");
  CallContext call{"cmd", request, platform};
  ArgReader args(call);
  auto sink = args.channel("progress");
  ASSERT_TRUE(args.ok());
  ASSERT_NE(sink, nullptr);
  // The label reaches the platform as JSON text, so the number 7 arrives as the string `7`.
  EXPECT_EQ(platform.labels, std::vector<std::string>{"7"});
}

TEST(ArgReader, ChannelWithoutLabelIsRefused) {
  // 3 is valid JSON, so json_arg() accepts it; the refusal comes from channel() itself, which
  // finds no `$channel` member in an integer.
  const std::string out = read_json(R"({"v": 3})", [](ArgReader& a) {
    a.channel("v");
    return std::string();
  });
  EXPECT_EQ(out, kPrefix + "invalid type: integer `3`, expected a channel");
}

}  // namespace
}  // namespace celqor
