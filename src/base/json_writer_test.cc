/*
 * Pins the writer's exact output text, since a misplaced comma, escape or space would show only
 * there. The cases cover nesting, byte buffers, string repair, number limits and the indented
 * style.
 */
#include "base/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace celqor {
namespace {

TEST(JsonWriter, CompactRecordKeepsKeyOrder) {
  JsonWriter w;
  w.begin_object()
      .key("zeta")
      .uint(1)
      .key("alpha")
      .sint(-2)
      .key("list")
      .begin_array()
      .boolean(true)
      .null()
      .string("x")
      .end_array()
      .key("empty")
      .begin_object()
      .end_object()
      .end_object();
  EXPECT_EQ(w.str(), R"({"zeta":1,"alpha":-2,"list":[true,null,"x"],"empty":{}})");
}

// The values have one, two and three digits, so a wrong length in the table would leave gaps or
// lose characters. The empty buffer checks the separate "[]" path.
TEST(JsonWriter, Bytes) {
  JsonWriter w;
  const std::vector<uint8_t> bytes = {80, 82, 79, 0, 255, 9};
  w.begin_array().bytes(bytes).bytes({}).end_array();
  EXPECT_EQ(w.str(), "[[80,82,79,0,255,9],[]]");
}

TEST(JsonWriter, EscapesAndRepairsStrings) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"quote\" back\\ nl\n tab\t", R"("quote\" back\\ nl\n tab\t")"},
      {std::string("nul\0x", 5), R"("nul\u0000x")"},
      {"\x1f", R"("\u001f")"},
      {"caf\xC3\xA9", "\"caf\xC3\xA9\""},
      // Invalid UTF-8 never reaches the output: one U+FFFD per maximal invalid subsequence.
      {"a\xFF"
       "b\xE2\x82",
       "\"a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD\""},
  };
  // Runs each input through both string() and json_quote(), which must agree for a lone value.
  for (const Case& c : cases) {
    JsonWriter w;
    w.string(c.input);
    EXPECT_EQ(w.str(), c.expected) << c.input;
    EXPECT_EQ(json_quote(c.input), c.expected);
  }
}

// Both integer limits print as 20 characters, the longest that uint() and sint() produce. NaN and
// infinity become null and still get their commas as ordinary elements.
TEST(JsonWriter, Numbers) {
  JsonWriter w;
  w.begin_array()
      .uint(std::numeric_limits<uint64_t>::max())
      .sint(std::numeric_limits<int64_t>::min())
      .number(0.5)
      .number(1e21)
      .number(std::nan(""))
      .number(std::numeric_limits<double>::infinity())
      .end_array();
  EXPECT_EQ(w.str(), "[18446744073709551615,-9223372036854775808,0.5,1e+21,null,null]");
}

// The empty array must stay "[]" with no line break, while the filled one indents its elements by
// two levels.
TEST(JsonWriter, IndentedStyle) {
  JsonWriter w(JsonWriter::Style::kIndented);
  w.begin_object()
      .key("mode")
      .string("manual")
      .key("list")
      .begin_array()
      .uint(1)
      .uint(2)
      .end_array()
      .key("none")
      .begin_array()
      .end_array()
      .end_object();
  EXPECT_EQ(w.str(),
            "{\n  \"mode\": \"manual\",\n  \"list\": [\n    1,\n    2\n  ],\n  \"none\": []\n}");
}

}  // namespace
}  // namespace celqor
