/*
 * Writes small hand-made answers through the two column writers, reads the bytes back with
 * read_columns, rebuilds the structs row by row and compares them with the input. ColumnsBack does
 * the reading: it turns string indices into texts and clear present bits into nullopt. The row
 * order and the bit numbers used here must therefore match those of the writers.
 */
#include "dwarf/dwarf_columns.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/columns_reader.h"

namespace celqor {
namespace {

using testing::column_values;
using testing::ColumnsView;

// Reads the columns back as the page does: texts by index, a clear bit of `present` as no text.
class ColumnsBack {
 public:
  explicit ColumnsBack(const std::vector<uint8_t>& bytes) {
    auto view = testing::read_columns(bytes);
    EXPECT_TRUE(view.ok()) << view.error();
    // ASSERT_TRUE cannot be used in a constructor, so a failure is recorded above and the view is
    // moved only when there is one.
    if (view.ok()) view_ = std::move(*view);
  }
  const std::string& schema() const { return view_.schema; }
  template <class T>
  std::vector<T> values(const std::string& name) const {
    return column_values<T>(view_.columns.at(name));
  }
  std::optional<std::string> text(const std::string& name, size_t i, uint8_t bit) const {
    // One present byte serves both optional texts of a row: bit 1 is demangled or function, bit 2
    // is source or file.
    if ((values<uint8_t>("present").at(i) & bit) == 0) return std::nullopt;
    return view_.strings.at(values<uint32_t>(name).at(i));
  }
  std::string text(const std::string& name, size_t i) const {
    return view_.strings.at(values<uint32_t>(name).at(i));
  }

 private:
  ColumnsView view_;
};

TEST(DwarfColumns, FunctionListReadsBackAsTheAnalysis) {
  ElfAnalysis analysis;
  analysis.architecture = "Arm";
  analysis.has_dwarf = true;
  // The last row has empty texts and the second has none, which only present tells apart.
  // 0xFFFFFFFF00 takes 40 bits, so an address cut to 32 would be noticed.
  analysis.functions = {
      {0x100, 16, "_Z4mainv", "main()", "main.cc:3"},
      {0x200, 0, "plain", std::nullopt, std::nullopt},
      {0xFFFFFFFF00, 8, "_Z1fv", "f()", std::nullopt},
      {0x3000, 4, "empty_texts", "", ""},
  };
  const auto bytes = elf_debug_info_columns(0x1234, analysis);
  ASSERT_TRUE(bytes.ok()) << bytes.error();
  const ColumnsBack back(*bytes);
  EXPECT_EQ(back.schema(), kElfColumnsSchema);
  EXPECT_EQ(back.values<uint64_t>("handle"), std::vector<uint64_t>{0x1234});
  EXPECT_EQ(back.text("architecture", 0), "Arm");
  EXPECT_EQ(back.values<uint8_t>("hasDwarf"), std::vector<uint8_t>{1});
  const auto address = back.values<uint64_t>("address");
  const auto size = back.values<uint64_t>("size");
  ASSERT_EQ(address.size(), analysis.functions.size());
  for (size_t i = 0; i < address.size(); ++i) {
    const ElfFunction read{address[i], size.at(i), back.text("name", i),
                           back.text("demangled", i, 1), back.text("source", i, 2)};
    EXPECT_EQ(read, analysis.functions[i]) << "function " << i;
  }
}

TEST(DwarfColumns, ResolvedFramesReadBackAddressByAddress) {
  // The second address has no frame row at all, while the third has one row with nothing known in
  // it; the two must not be confused.
  const std::vector<ResolvedAddress> resolved = {
      {0x1000, {{"inl", "inl.h", 4, 9}, {"main", "main.c", 42, std::nullopt}}},
      {0, {}},
      {0x2000, {{std::nullopt, std::nullopt, std::nullopt, std::nullopt}}},
      {0xFFFFFFFFFF,
       {{"f", std::nullopt, 7, std::nullopt}, {std::nullopt, "g.c", std::nullopt, 2}}},
  };
  const auto bytes = resolved_addresses_columns(resolved);
  ASSERT_TRUE(bytes.ok()) << bytes.error();
  const ColumnsBack back(*bytes);
  EXPECT_EQ(back.schema(), kResolvedColumnsSchema);
  const auto address = back.values<uint64_t>("address");
  const auto count = back.values<uint32_t>("frameCount");
  const auto line = back.values<uint32_t>("line");
  const auto column = back.values<uint32_t>("column");
  ASSERT_EQ(address.size(), resolved.size());
  // Counts frame rows across all addresses and is not reset: with counts {2, 0, 1, 2} the fourth
  // address starts at row 3.
  size_t at = 0;
  for (size_t i = 0; i < resolved.size(); ++i) {
    EXPECT_EQ(address[i], resolved[i].address);
    std::vector<SourceFrame> frames;
    for (uint32_t k = 0; k < count.at(i); ++k, ++at) {
      frames.push_back(
          {back.text("function", at, 1), back.text("file", at, 2),
           line.at(at) == 0 ? std::nullopt : std::optional<uint32_t>(line.at(at)),
           column.at(at) == 0 ? std::nullopt : std::optional<uint32_t>(column.at(at))});
    }
    EXPECT_EQ(frames, resolved[i].frames) << "address " << i;
  }
  // Rows left over here would belong to no address.
  EXPECT_EQ(at, line.size());
}

}  // namespace
}  // namespace celqor
