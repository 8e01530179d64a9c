#include "dwarf/dwarf_prescan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/bytes.h"

namespace celqor {
namespace {

using testing::Bytes;

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes u32(uint32_t v) { return testing::le32(v); }

// A DWARF 4 unit: length, version 4, abbreviation offset 0, address size 8, then `entries`.
Bytes unit4(const Bytes& entries, uint16_t version = 4, uint8_t address_size = 8) {
  const Bytes body =
      cat({{uint8_t(version), uint8_t(version >> 8)}, u32(0), {address_size}, entries});
  return cat({u32(static_cast<uint32_t>(body.size())), body});
}

// Abbreviation 1: DW_TAG_compile_unit, no children, one DW_AT_name of `form`.
Bytes abbrev_with_form(uint8_t form) { return {1, 0x11, 0, 0x03, form, 0, 0, 0}; }

struct InfoCase {
  const char* name;
  Bytes info;
  Bytes abbrev;
  std::optional<std::string> problem;
};

class DebugInfoCheckTest : public ::testing::TestWithParam<InfoCase> {};

TEST_P(DebugInfoCheckTest, FindsTheFirstProblem) {
  EXPECT_EQ(check_debug_info(GetParam().info, GetParam().abbrev, true), GetParam().problem);
}

INSTANTIATE_TEST_SUITE_P(
    Units, DebugInfoCheckTest,
    ::testing::Values(
        InfoCase{"string_attribute", unit4({1, 'a', 'b', 0}), abbrev_with_form(0x08), std::nullopt},
        InfoCase{"null_entries_only", unit4({0, 0}), abbrev_with_form(0x08), std::nullopt},
        // A DW_FORM_block1 whose length runs past the unit's end.
        InfoCase{"block_past_unit_end", unit4({1, 200, 1, 2}), abbrev_with_form(0x0a),
                 "unit at offset 0 has an entry at offset 11 whose values run past the unit or use "
                 "an unknown form"},
        // A DW_FORM_block (ULEB length near 2^64) — the symboliser's offset would wrap.
        InfoCase{"huge_uleb_block",
                 unit4({1, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01}),
                 abbrev_with_form(0x09),
                 "unit at offset 0 has an entry at offset 11 whose values run past the unit or use "
                 "an unknown form"},
        InfoCase{"unknown_form_in_abbreviation", unit4({1, 0}), abbrev_with_form(0x7b),
                 "unit at offset 0: abbreviation table at offset 0 uses unknown form 123"},
        InfoCase{"address_index_of_three_bytes", unit4({1, 0, 0, 0}), abbrev_with_form(0x2b),
                 "unit at offset 0: abbreviation table at offset 0 uses unknown form 43"},
        InfoCase{"undefined_abbreviation_code", unit4({2, 0}), abbrev_with_form(0x08),
                 "unit at offset 0 uses undefined abbreviation code 2"},
        InfoCase{"abbreviation_table_missing",
                 unit4({1, 0}),
                 {},
                 "unit at offset 0: abbreviation table at offset 0 is out of bounds"},
        InfoCase{"unit_past_section", cat({u32(100), {4, 0}}), abbrev_with_form(0x08),
                 "unit at offset 0 runs past the section"},
        InfoCase{"reserved_length", cat({u32(0xfffffff5), {4, 0}}), abbrev_with_form(0x08),
                 "unit at offset 0 has a reserved length"},
        InfoCase{"unsupported_version", unit4({1, 0}, 7), abbrev_with_form(0x08),
                 "unit at offset 0 has unsupported version 7"},
        InfoCase{"odd_address_size", unit4({1, 0}, 4, 3), abbrev_with_form(0x08),
                 "unit at offset 0 has unsupported address size 3"},
        // An indirect form that names DW_FORM_indirect again.
        InfoCase{"indirect_to_indirect", unit4({1, 0x16, 0x16, 0x08}), abbrev_with_form(0x16),
                 "unit at offset 0 has an entry at offset 11 whose values run past the unit or use "
                 "an unknown form"}),
    [](const auto& info) { return std::string(info.param.name); });

// Several units, each with `padding` null entries after its own entries (enough padding makes the
// units be read in parallel): the first problem or the first limit met in unit order decides,
// whatever comes after it.
struct UnitsCase {
  const char* name;
  std::vector<Bytes> entries;         // per unit, before the padding
  uint64_t max_entries_past_padding;  // the entry limit, on top of the padding before it
  uint64_t max_abbreviation_items;
  // The problem as (unit index, text after "unit at offset N"), none for nullopt; or the limit.
  std::optional<std::pair<size_t, std::string>> problem;
  bool over_limit;
};

class UnitOrderTest : public ::testing::TestWithParam<std::tuple<UnitsCase, size_t>> {};

TEST_P(UnitOrderTest, FirstProblemOrLimitInUnitOrder) {
  const auto& [c, padding] = GetParam();
  // Abbreviation 1 at offset 0 (a DW_AT_name string); the same again at offset 8, for units that
  // use a second table (abbreviation offset 8 in their header).
  const Bytes abbrev = cat({abbrev_with_form(0x08), abbrev_with_form(0x08)});
  Bytes info;
  std::vector<size_t> starts;
  for (const Bytes& entries : c.entries) {
    starts.push_back(info.size());
    // A first byte 0xaa marks a unit using the second table, 0xbb one of unsupported version 7.
    const bool second_table = !entries.empty() && entries[0] == 0xaa;
    const bool bad_version = !entries.empty() && entries[0] == 0xbb;
    Bytes body = second_table || bad_version ? Bytes(entries.begin() + 1, entries.end()) : entries;
    body.insert(body.end(), padding, 0);
    Bytes unit = unit4(body, bad_version ? 7 : 4);
    if (second_table) unit[6] = 8;  // abbreviation offset 8
    info.insert(info.end(), unit.begin(), unit.end());
  }
  DebugInfoCounts counts;
  const uint64_t max_entries =
      c.max_entries_past_padding == UINT64_MAX ? UINT64_MAX : c.max_entries_past_padding + padding;
  const auto problem =
      check_debug_info(info, abbrev, true, false, &counts, c.max_abbreviation_items, max_entries);
  if (c.problem) {
    EXPECT_EQ(problem,
              "unit at offset " + std::to_string(starts[c.problem->first]) + c.problem->second);
  } else {
    EXPECT_EQ(problem, std::nullopt);
  }
  EXPECT_EQ(counts.over_limit, c.over_limit);
}

const Bytes kGood = {1, 'a', 0};
const Bytes kUndefinedCode = {2};

INSTANTIATE_TEST_SUITE_P(
    Units, UnitOrderTest,
    ::testing::Combine(
        ::testing::Values(
            UnitsCase{"all_fine", {kGood, kGood, kGood}, UINT64_MAX, UINT64_MAX, {}, false},
            // A problem in the entries of the first unit comes before the bad header after it.
            UnitsCase{"entries_before_a_later_header",
                      {kUndefinedCode, kGood, {0xbb}},
                      UINT64_MAX,
                      UINT64_MAX,
                      {{0, " uses undefined abbreviation code 2"}},
                      false},
            // The limit passed inside the second unit comes before that unit's own problem.
            UnitsCase{"limit_before_the_units_problem",
                      {kGood, cat({kGood, kUndefinedCode})},
                      1,
                      UINT64_MAX,
                      {},
                      true},
            // The second unit's problem comes before the third unit passes the limit.
            UnitsCase{"problem_before_a_later_limit",
                      {kGood, kUndefinedCode, cat({kGood, kGood, kGood})},
                      3,
                      UINT64_MAX,
                      {{1, " uses undefined abbreviation code 2"}},
                      false},
            // The second unit's problem comes before the third unit's table passes its limit.
            UnitsCase{"problem_before_a_later_table_limit",
                      {kGood, kUndefinedCode, cat({{0xaa}, kGood})},
                      UINT64_MAX,
                      3,
                      {{1, " uses undefined abbreviation code 2"}},
                      false},
            UnitsCase{"table_limit_after_good_units",
                      {kGood, kGood, cat({{0xaa}, kGood})},
                      UINT64_MAX,
                      3,
                      {},
                      true}),
        ::testing::Values(size_t{0}, size_t{1536} << 10)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) ? "_in_parallel" : "");
    });

TEST(DebugInfoCheck, EntryNestingIsBounded) {
  // Abbreviation 1: DW_TAG_lexical_block with children and no attributes.
  const Bytes abbrev = {1, 0x0b, 1, 0, 0, 0};
  auto nested = [](size_t depth) {
    Bytes entries(depth, 1);                  // each entry opens a level
    entries.insert(entries.end(), depth, 0);  // and a null entry closes it
    return unit4(entries);
  };
  EXPECT_EQ(check_debug_info(nested(1024), abbrev, true), std::nullopt);
  EXPECT_EQ(check_debug_info(nested(1025), abbrev, true),
            "unit at offset 0 nests entries deeper than 1024");
  // Siblings do not add up: a thousand and more entries one level deep are fine.
  Bytes siblings;
  for (int i = 0; i < 3000; ++i) siblings.insert(siblings.end(), {1, 0});
  EXPECT_EQ(check_debug_info(unit4(siblings), abbrev, true), std::nullopt);
}

TEST(DebugTypesCheck, TypeUnitHeadersCarryASignatureAndOffset) {
  // Version 4 type unit: length, version, abbreviation offset, address size, signature, type
  // offset, then one entry with a string attribute.
  const Bytes body = cat({{4, 0}, u32(0), {8}, Bytes(8, 0x11), u32(23), {1, 'T', 0}});
  const Bytes unit = cat({u32(static_cast<uint32_t>(body.size())), body});
  EXPECT_EQ(check_debug_info(unit, abbrev_with_form(0x08), true, true), std::nullopt);
  // Read as a .debug_info unit the signature bytes would be taken for entries.
  EXPECT_NE(check_debug_info(unit, abbrev_with_form(0x08), true, false), std::nullopt);
}

// A DWARF 5 line program header up to and including the directory and file tables.
Bytes line5(const Bytes& tables) {
  const Bytes after_length = cat({{5, 0, 8, 0},
                                  u32(0) /* header_length */,
                                  {1, 1, 1, 0xfb, 14, 13},
                                  {0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1},  // standard opcode lengths
                                  tables});
  return cat({u32(static_cast<uint32_t>(after_length.size())), after_length});
}

struct LineCase {
  const char* name;
  Bytes line;
  std::optional<std::string> problem;
};

class LineHeaderCheckTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineHeaderCheckTest, FindsTheFirstProblem) {
  EXPECT_EQ(check_line_header(GetParam().line, 0, true), GetParam().problem);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, LineHeaderCheckTest,
    ::testing::Values(
        // One directory "/" and one file "a.c" in directory 0, paths as inline strings.
        LineCase{"well_formed",
                 line5({1, 1, 0x08, 1, '/', 0, 2, 1, 0x08, 2, 0x0b, 1, 'a', '.', 'c', 0, 0}),
                 std::nullopt},
        // No entry format at all, but 2^63 directories: nothing bounds the walk.
        LineCase{"directories_without_fields",
                 line5({0, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}),
                 "line table at offset 0 has directory entries without any field"},
        // A file format without fields after a proper directory table.
        LineCase{"files_without_fields", line5({1, 1, 0x08, 1, '/', 0, 0, 5}),
                 "line table at offset 0 has file entries without any field"},
        LineCase{"zero_size_form", line5({1, 1, 0x08, 1, '/', 0, 1, 1, 0x19, 5}),
                 "line table at offset 0 has a file entry field of form 25, not allowed there"},
        LineCase{"unknown_directory_form", line5({1, 1, 0x7b, 1, 0}),
                 "line table at offset 0 has a directory entry field of form 123, not allowed "
                 "there"},
        LineCase{"form_zero", line5({1, 1, 0x00, 1, 0}),
                 "line table at offset 0 has a directory entry field of form 0, not allowed there"},
        // An address index is no path; the symboliser overruns a buffer reading this one.
        LineCase{"address_index_as_path", line5({1, 1, 0x2b, 1, 0, 0, 0}),
                 "line table at offset 0 has a directory entry field of form 43, not allowed "
                 "there"},
        LineCase{"indirect_form", line5({1, 1, 0x16, 1, 0x08, 0}),
                 "line table at offset 0 has a directory entry field of form 22, not allowed "
                 "there"},
        // Version 4 tables end with a NUL and are not looked at.
        LineCase{"version_4_ignored", cat({u32(6), {4, 0, 0, 0, 0, 0}}), std::nullopt},
        LineCase{"offset_past_section", {}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace celqor
