/*
 * Checks the writer from two sides. One test compares a small answer with bytes laid out by hand,
 * which pins the format itself; the others read answers back through the testing reader or look at
 * the error. Each test follows the writer's order of use: intern and add first, then finish() on
 * an rvalue, which ends the writer's life.
 */
#include "base/columns.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "testing/bytes.h"
#include "testing/columns_reader.h"

namespace celqor {
namespace {

using testing::Bytes;

// The whole answer of one u16 column and one string column, byte by byte.
TEST(ColumnsWriter, WritesTheDocumentedLayout) {
  ColumnsWriter w("TEST");
  // Interned before any column is added, so "hi" is string 0 and the column names "a" and "s"
  // become 1 and 2. The expected descriptors depend on this order.
  const uint32_t hi = w.intern("hi");
  const std::vector<uint16_t> a{0x0102, 0x0304, 0x0506};
  w.add("a", std::span<const uint16_t>(a));
  const std::vector<uint32_t> s{hi, hi};
  w.add_strings("s", s);
  auto out = std::move(w).finish();
  ASSERT_TRUE(out) << out.error();
  // After the magic: layout version 1, two columns, the schema, and three strings, counting the
  // column names.
  Bytes expected{'C', 'Q', 'C', 'L', 1, 0, 2, 0, 'T', 'E', 'S', 'T', 3, 0, 0, 0};
  // Descriptors: "a" (string 1) u16 x 3 at 72; "s" (string 2) strings x 2 at 80.
  for (const Bytes& part :
       {testing::le32(1), Bytes{2, 0, 0, 0}, testing::le32(3), testing::le32(72), testing::le32(2),
        Bytes{8, 0, 0, 0}, testing::le32(2), testing::le32(80)}) {
    expected.insert(expected.end(), part.begin(), part.end());
  }
  // From 48: string offsets 0, 2, 3, 4 ("hi", "a", "s"), the bytes, padding to 72.
  for (uint32_t o : {0u, 2u, 3u, 4u}) {
    const Bytes le = testing::le32(o);
    expected.insert(expected.end(), le.begin(), le.end());
  }
  for (char c : std::string_view("hias")) expected.push_back(static_cast<uint8_t>(c));
  // The offsets end at 48 + 4 x 4 = 64 and the text at 68, so four zero bytes lead up to the first
  // column.
  expected.resize(72, 0);
  // Three u16 elements take 6 bytes, low byte first; two bytes of padding bring the next column to
  // 80.
  for (uint8_t b : {0x02, 0x01, 0x04, 0x03, 0x06, 0x05, 0, 0}) expected.push_back(b);
  for (uint8_t b : {0, 0, 0, 0, 0, 0, 0, 0}) expected.push_back(b);  // string 0, twice
  EXPECT_EQ(*out, expected);
}

TEST(ColumnsWriter, EveryTypeReadsBack) {
  ColumnsWriter w("ALLT");
  // The values sit at the edges of each type, so a wrong width, a lost sign or a swapped byte
  // order would change what reads back.
  const std::vector<uint8_t> u8{0, 255};
  const std::vector<uint16_t> u16{0, 65535};
  const std::vector<uint32_t> u32{0, 4294967295u};
  const std::vector<uint64_t> u64{0, std::numeric_limits<uint64_t>::max()};
  const std::vector<int32_t> i32{-1, std::numeric_limits<int32_t>::min()};
  const std::vector<int64_t> i64{-1, std::numeric_limits<int64_t>::min()};
  const std::vector<double> f64{-0.5, 1e300};
  w.add("u8", std::span<const uint8_t>(u8));
  w.add("u16", std::span<const uint16_t>(u16));
  w.add("u32", std::span<const uint32_t>(u32));
  w.add("u64", std::span<const uint64_t>(u64));
  w.add("i32", std::span<const int32_t>(i32));
  w.add("i64", std::span<const int64_t>(i64));
  w.add("f64", std::span<const double>(f64));
  // A braced list is evaluated left to right. The seven column names already hold 0 to 6, so the
  // indices are 7, 8 and 7 again; the empty text gets an entry of its own.
  const std::vector<uint32_t> names{w.intern("zwölf"), w.intern(""), w.intern("zwölf")};
  w.add_strings("names", names);
  auto out = std::move(w).finish();
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->size() % 8, 0u);
  auto view = testing::read_columns(*out);
  ASSERT_TRUE(view) << view.error();
  EXPECT_EQ(view->schema, "ALLT");
  const auto& c = view->columns;
  EXPECT_EQ(testing::column_values<uint8_t>(c.at("u8")), u8);
  EXPECT_EQ(testing::column_values<uint16_t>(c.at("u16")), u16);
  EXPECT_EQ(testing::column_values<uint32_t>(c.at("u32")), u32);
  EXPECT_EQ(testing::column_values<uint64_t>(c.at("u64")), u64);
  EXPECT_EQ(testing::column_values<int32_t>(c.at("i32")), i32);
  EXPECT_EQ(testing::column_values<int64_t>(c.at("i64")), i64);
  EXPECT_EQ(testing::column_values<double>(c.at("f64")), f64);
  const auto indices = testing::column_values<uint32_t>(c.at("names"));
  ASSERT_EQ(indices.size(), 3u);
  EXPECT_EQ(indices[0], indices[2]);  // interned once
  EXPECT_EQ(view->strings[indices[0]], "zwölf");
  EXPECT_EQ(view->strings[indices[1]], "");
  for (const auto& [name, column] : c) {
    // Measured from the start of the answer, since the layout promises alignment of offsets, not
    // of the vector's address in memory.
    EXPECT_EQ(static_cast<size_t>(column.bytes.data() - out->data()) % 8, 0u) << name;
  }
}

TEST(ColumnsWriter, NoColumnsIsAValidAnswer) {
  // Even an empty answer holds the single closing string offset: 16 + 4 = 20 bytes, padded to 24.
  auto out = ColumnsWriter("NONE").finish();
  ASSERT_TRUE(out);
  auto view = testing::read_columns(*out);
  ASSERT_TRUE(view) << view.error();
  EXPECT_TRUE(view->columns.empty());
  EXPECT_TRUE(view->strings.empty());
}

TEST(ColumnsWriter, RefusesARepeatedColumnName) {
  ColumnsWriter w("DUPE");
  const std::vector<uint8_t> v{1};
  w.add("x", std::span<const uint8_t>(v));
  // add() returns nothing, so the repeat is only recorded here and comes out as the error of
  // finish().
  w.add("x", std::span<const uint8_t>(v));
  auto out = std::move(w).finish();
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error(), "columnar answer: a column name repeats");
}

}  // namespace
}  // namespace celqor
