/*
 * Builds small ELF images in memory, runs them through analyze_elf and resolve_addresses, and
 * compares the results, the JSON or the exact error texts. The parameterised suites cover which
 * symbols are listed as functions, which broken debug sections make the whole analysis fail, and
 * the budgets for decompression and for DWARF memory. Several suites send one image through both
 * entry points, because the two must accept or refuse it alike and with the same text. The DWARF
 * memory budget is shared by the process, so the test that shrinks it has to leave it as it found
 * it. The last tests check address probing and path joining directly, without an image.
 */
#include "dwarf/elf_analysis.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "dwarf/debug_context.h"
#include "dwarf/demangle.h"
#include "dwarf/resolve_addresses.h"
#include "testing/bytes.h"
#include "testing/elf_builder.h"
#include "testing/hostile_elf.h"

namespace celqor {
namespace {

using testing_elf::ElfBuilder;
using testing_elf::Section;
using testing_elf::Symbol;

// A symbol's type sits in the low four bits of its info byte and the binding in the high four, so
// equal numbers here do not clash: kFunc and kWeak are both 2.
constexpr uint8_t kFunc = 2, kObject = 1, kIfunc = 10;
constexpr uint8_t kLocal = 0, kGlobal = 1, kWeak = 2;

// The tests add this section before any other, and the symbols meant to count as defined give
// section index 1. Type 1 with flags 6 marks it as stored, allocated and executable; the content
// is zeros because no test reads instructions.
Section text() { return Section{".text", 1, 6, std::vector<uint8_t>(64, 0)}; }

// Each symbol is written as name, address, size, type, binding and section index.
struct SymbolCase {
  // Becomes the suffix of the test's name, so it must be unique within the suite and hold nothing
  // but letters, digits and underscores.
  const char* name;
  // The ELF machine number changes the expected addresses: 40 is Arm, where bit 0 marks Thumb
  // code, while 62 (x86-64) and 183 (AArch64) keep that bit.
  uint16_t machine;
  // Order matters here: where two symbols share an address and neither outranks the other, the
  // earlier one is expected to win.
  std::vector<Symbol> symbols;
  // Listed functions as (address, name).
  std::vector<std::pair<uint64_t, std::string>> listed;
};

class SymbolWalkTest : public ::testing::TestWithParam<SymbolCase> {};

// The image has a symbol table but no debug sections, so whatever is listed comes from the symbols
// alone.
TEST_P(SymbolWalkTest, ListsFunctionsByTheSkipAndReplaceRules) {
  const SymbolCase& c = GetParam();
  ElfBuilder builder(true, true, c.machine);
  builder.section(text());
  for (const auto& s : c.symbols) builder.symbol(s);
  const auto bytes = builder.build();
  auto analysis = analyze_elf(bytes);
  ASSERT_TRUE(analysis.ok()) << analysis.error();
  std::vector<std::pair<uint64_t, std::string>> listed;
  for (const auto& f : analysis->functions) listed.emplace_back(f.address, f.name);
  // Comparing the whole vector checks the order and the absence of extra entries as well as the
  // names.
  EXPECT_EQ(listed, c.listed);
  EXPECT_FALSE(analysis->has_dwarf);
}

// Two rules decide the ties: a non-local symbol displaces a local one at the same address
// whichever comes first, and otherwise the first stays, so a weak symbol does not displace a
// global one. On Arm the Thumb bit is cleared before the zero check: 0x125 is listed as 0x124, and
// 1 becomes 0 and is dropped. On AArch64 both stay as they are. Section indices 0, 0xff00, 0xfff1
// and 0xfff2 mean the symbol has no ordinary section, but 0xffff says the real index is stored
// elsewhere, so that symbol counts.
INSTANTIATE_TEST_SUITE_P(
    Symbols, SymbolWalkTest,
    ::testing::Values(
        SymbolCase{"mapping_symbols_and_dot_names_skipped",
                   40,
                   {{"$t", 0x100, 0, kFunc, kLocal, 1},
                    {"$d", 0x104, 0, kFunc, kLocal, 1},
                    {".L.local", 0x108, 0, kFunc, kLocal, 1},
                    {"keep", 0x10c, 0, kFunc, kGlobal, 1}},
                   {{0x10c, "keep"}}},
        SymbolCase{"non_definitions_skipped",
                   62,
                   {{"undefined", 0x100, 0, kFunc, kGlobal, 0},
                    {"absolute", 0x104, 0, kFunc, kGlobal, 0xfff1},
                    {"common", 0x108, 0, kFunc, kGlobal, 0xfff2},
                    {"reserved_low", 0x10c, 0, kFunc, kGlobal, 0xff00},
                    {"ifunc", 0x110, 0, kIfunc, kGlobal, 1},
                    {"object", 0x114, 0, kObject, kGlobal, 1},
                    {"xindex_counts_as_section", 0x118, 0, kFunc, kGlobal, 0xffff}},
                   {{0x118, "xindex_counts_as_section"}}},
        SymbolCase{"unreadable_or_empty_names_skipped",
                   62,
                   {{"", 0x100, 0, kFunc, kGlobal, 1},
                    {"bad\xc3", 0x104, 0, kFunc, kGlobal, 1},
                    {"fine", 0x108, 0, kFunc, kGlobal, 1}},
                   {{0x108, "fine"}}},
        SymbolCase{"arm_thumb_bit_cleared_and_address_one_dropped",
                   40,
                   {{"thumb_fn", 0x125, 0, kFunc, kGlobal, 1}, {"at_one", 1, 0, kFunc, kGlobal, 1}},
                   {{0x124, "thumb_fn"}}},
        SymbolCase{"aarch64_keeps_bit_zero",
                   183,
                   {{"odd", 0x125, 0, kFunc, kGlobal, 1}, {"at_one", 1, 0, kFunc, kGlobal, 1}},
                   {{1, "at_one"}, {0x125, "odd"}}},
        SymbolCase{"address_zero_dropped", 62, {{"zero", 0, 0, kFunc, kGlobal, 1}}, {}},
        SymbolCase{"local_then_global_lists_global",
                   62,
                   {{"foo", 0x100, 0, kFunc, kLocal, 1}, {"bar", 0x100, 0, kFunc, kGlobal, 1}},
                   {{0x100, "bar"}}},
        SymbolCase{"global_then_local_lists_global",
                   62,
                   {{"bar", 0x100, 0, kFunc, kGlobal, 1}, {"foo", 0x100, 0, kFunc, kLocal, 1}},
                   {{0x100, "bar"}}},
        SymbolCase{"two_globals_list_the_first",
                   62,
                   {{"first", 0x100, 0, kFunc, kGlobal, 1}, {"second", 0x100, 0, kFunc, kWeak, 1}},
                   {{0x100, "first"}}},
        SymbolCase{"two_locals_list_the_first",
                   62,
                   {{"first", 0x100, 0, kFunc, kLocal, 1}, {"second", 0x100, 0, kFunc, kLocal, 1}},
                   {{0x100, "first"}}},
        SymbolCase{"listed_in_ascending_address_order",
                   62,
                   {{"c", 0x300, 0, kFunc, kGlobal, 1},
                    {"a", 0x100, 0, kFunc, kGlobal, 1},
                    {"b", 0x200, 0, kFunc, kLocal, 1}},
                   {{0x100, "a"}, {0x200, "b"}, {0x300, "c"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The local symbol at 0x100 has size 4 and the global one size 9. Output with size 4 beside the
// name "main" would mean that the replacement mixed fields of two symbols.
TEST(ElfAnalysis, ReplacementCarriesTheNewSymbolsNameAndSize) {
  const auto bytes = ElfBuilder()
                         .section(text())
                         .symbol({"_Z3fooi", 0x100, 4, kFunc, kLocal, 1})
                         .symbol({"main", 0x100, 9, kFunc, kGlobal, 1})
                         .symbol({"_Z3bari", 0x200, 3, kFunc, kGlobal, 1})
                         .build();
  auto analysis = analyze_elf(bytes);
  ASSERT_TRUE(analysis.ok());
  // Addresses are printed in decimal, so 0x100 appears as 256 and 0x200 as 512. "main" is not a
  // mangled name, hence the null beside it.
  EXPECT_EQ(
      elf_debug_info_json(7, *analysis),
      R"j({"handle":7,"architecture":"X86_64","hasDwarf":false,"functions":[)j"
      R"j({"address":256,"size":9,"name":"main","demangled":null,"source":null},)j"
      R"j({"address":512,"size":3,"name":"_Z3bari","demangled":"bar(int)","source":null}]})j");
}

// Lays out the 24-byte compression header of a little-endian 64-bit image and appends a real zlib
// stream. The declared size is passed separately from the data so that a case can claim a size the
// stream does not have.
std::vector<uint8_t> zlib_chdr(const std::vector<uint8_t>& data, uint64_t declared) {
  // compressBound gives the worst case; compress2 then overwrites `size` with the length it really
  // used, and the buffer is cut to that, so no stray bytes follow the stream.
  uLongf size = compressBound(data.size());
  std::vector<uint8_t> stream(size);
  EXPECT_EQ(compress2(stream.data(), &size, data.data(), data.size(), 9), Z_OK);
  stream.resize(size);
  std::vector<uint8_t> out = {1, 0, 0, 0, 0, 0, 0, 0};  // ELFCOMPRESS_ZLIB, reserved
  // Low byte first: a declared size of 1 << 40 puts a 1 into the sixth byte and zeros into the
  // rest.
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(declared >> (8 * i)));
  // The last header field is the alignment, here 1.
  for (int i = 0; i < 8; ++i) out.push_back(i == 0 ? 1 : 0);
  out.insert(out.end(), stream.begin(), stream.end());
  return out;
}

// This section flag announces a compression header at the start of the data. The older ".zdebug_"
// form has no flag and is recognised by its name.
constexpr uint64_t kShfCompressed = 0x800;
// A compression header cut short (flagged SHF_COMPRESSED), and a ".zdebug_" stream whose zlib data
// ends early: neither decompresses.
const std::vector<uint8_t> kTruncatedHeader = {1, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0};
// The magic is followed by the size as eight big-endian bytes, here 5, and then by a single byte
// of stream.
const std::vector<uint8_t> kTruncatedZdebug = {'Z', 'L', 'I', 'B', 0, 0, 0, 0, 0, 0, 0, 5, 1};

// The sections are added after the text section, together with one function symbol, so a case that
// succeeds still has a function to list.
struct ContextCase {
  const char* name;
  std::vector<Section> sections;
  // Empty: analysis succeeds without DWARF.
  std::string error_prefix;
};

class DebugContextTest : public ::testing::TestWithParam<ContextCase> {};

// The image goes through both entry points under one capture of stderr, and the two must agree:
// either both work without debug information, or both fail with one text.
TEST_P(DebugContextTest, BuildsNoContextOrFailsAsAWhole) {
  const ContextCase& c = GetParam();
  ElfBuilder builder;
  builder.section(text());
  for (const auto& s : c.sections) builder.section(s);
  // Covers 0x10 up to 0x14, so the address 0x12 looked up below lies inside it. The empty frame
  // list expected there shows that symbols alone give no frames.
  builder.symbol({"fn", 0x10, 4, kFunc, kGlobal, 1});
  const auto bytes = builder.build();
  // Neither we nor the DWARF reader write diagnostics anywhere.
  ::testing::internal::CaptureStderr();
  auto analysis = analyze_elf(bytes);
  auto resolved = resolve_addresses(bytes, std::vector<uint64_t>{0x12}, true);
  // Fetching the text also ends the capture. It comes before the ASSERT lines because these return
  // early on failure and would leave stderr captured for the tests that follow.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  if (c.error_prefix.empty()) {
    ASSERT_TRUE(analysis.ok()) << analysis.error();
    EXPECT_FALSE(analysis->has_dwarf);
    // Missing debug information must not cost the function list, which comes from the symbol
    // table.
    ASSERT_EQ(analysis->functions.size(), 1u);
    EXPECT_EQ(analysis->functions[0].source, std::nullopt);
    ASSERT_TRUE(resolved.ok());
    EXPECT_TRUE((*resolved)[0].frames.empty());
  } else {
    ASSERT_FALSE(analysis.ok());
    // Just the start is compared, because what follows "Invalid DWARF data: " describes the
    // particular defect. A case can still give a longer prefix and so pin down more of the text.
    EXPECT_EQ(analysis.error().substr(0, c.error_prefix.size()), c.error_prefix)
        << analysis.error();
    ASSERT_FALSE(resolved.ok());
    EXPECT_EQ(resolved.error(), analysis.error());
  }
}

// A unit whose line program has a header the DWARF reader refuses (version 1): its functions are
// found, without a file or line, and the reader's complaint reaches no output.
TEST(DebugContext, LineProgramOfAnUnknownVersionWritesNothing) {
  // Each declaration is a code, a tag, a flag for children, then pairs of attribute and form up to
  // 0, 0. The form 0x06 makes high_pc a four-byte constant, which DWARF 4 reads as a length added
  // to low_pc and not as an address.
  const std::vector<uint8_t> abbrev = {
      1, 0x11, 1, 0x10, 0x17, 0x11, 0x01, 0x12, 0x06, 0, 0,  // unit: stmt_list, low_pc, high_pc
      2, 0x2e, 0, 0x03, 0x08, 0x11, 0x01, 0x12, 0x06, 0, 0,  // subprogram: name, low_pc, high_pc
      0};
  // The unit starts at 0x10 with length 0x30 and so covers 0x10 to 0x40; "main" inside it covers
  // 0x10 to 0x20. The final zero byte ends the unit's list of children.
  const std::vector<uint8_t> entries = testing::ByteWriter()
                                           .u8(1)
                                           .u32(0)
                                           .u64(0x10)
                                           .u32(0x30)
                                           .u8(2)
                                           .u8('m')
                                           .u8('a')
                                           .u8('i')
                                           .u8('n')
                                           .u8(0)
                                           .u64(0x10)
                                           .u32(0x10)
                                           .u8(0)
                                           .bytes;
  // The length field does not count itself: 7 is the rest of the header (2 for the version, 4 for
  // the abbreviation offset, 1 for the address size). With 36 bytes of entries the unit length is
  // 43.
  std::vector<uint8_t> info = testing::ByteWriter()
                                  .u32(static_cast<uint32_t>(7 + entries.size()))
                                  .u16(4)
                                  .u32(0)
                                  .u8(8)
                                  .bytes;
  info.insert(info.end(), entries.begin(), entries.end());
  // The length of 2 covers just the version field, so the section is complete in itself and the
  // version is what gets refused.
  const std::vector<uint8_t> line = testing::ByteWriter().u32(2).u16(1).bytes;
  const auto bytes = ElfBuilder()
                         .section(text())
                         .section(Section{".debug_abbrev", 1, 0, abbrev})
                         .section(Section{".debug_info", 1, 0, info})
                         .section(Section{".debug_line", 1, 0, line})
                         .symbol({"fn", 0x10, 4, kFunc, kGlobal, 1})
                         .build();
  ::testing::internal::CaptureStderr();
  auto analysis = analyze_elf(bytes);
  // The same address is asked for twice, so a second lookup after the line program was refused has
  // to give the same answer as the first.
  auto resolved = resolve_addresses(bytes, std::vector<uint64_t>{0x13, 0x13}, true);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(analysis.ok()) << analysis.error();
  // A refused line program costs files and lines but does not turn the image into one without
  // DWARF.
  EXPECT_TRUE(analysis->has_dwarf);
  ASSERT_EQ(analysis->functions.size(), 1u);
  EXPECT_EQ(analysis->functions[0].source, std::nullopt);
  ASSERT_TRUE(resolved.ok()) << resolved.error();
  // The symbol covering this address is called "fn", so the name "main" proves that the frame came
  // from the debug entries.
  const std::vector<SourceFrame> main_alone = {
      SourceFrame{"main", std::nullopt, std::nullopt, std::nullopt}};
  EXPECT_EQ((*resolved)[0].frames, main_alone);
  EXPECT_EQ((*resolved)[1].frames, main_alone);
}

// A DWARF 4 unit header: unit_length, version, debug_abbrev_offset, address_size.
std::vector<uint8_t> unit_header(uint32_t length, uint16_t version, uint32_t abbrev_offset) {
  // The header takes 11 bytes, of which 7 follow the length field. A consistent length is
  // therefore 7 plus the bytes after the header: the value 11 used below fits four more bytes.
  return testing::ByteWriter().u32(length).u16(version).u32(abbrev_offset).u8(8).bytes;
}

// Adds zeros behind the header to give the unit a body, so that a case fails for the header field
// it sets and not for a section that ends too early.
std::vector<uint8_t> padded(std::vector<uint8_t> v, size_t extra) {
  v.resize(v.size() + extra, 0);
  return v;
}

// The header followed by a unit entry with abbreviation code 1 and padding.
std::vector<uint8_t> with_entry(std::vector<uint8_t> header) {
  // The four bytes bring the unit to the length of 11 that the abbreviation case declares, so the
  // bad abbreviation offset is its one defect.
  header.insert(header.end(), {1, 0, 0, 0});
  return header;
}

INSTANTIATE_TEST_SUITE_P(
    Sections, DebugContextTest,
    ::testing::Values(
        ContextCase{"no_debug_info", {{".debug_str", 1, 0, {'x', 0}}}, ""},
        ContextCase{"empty_debug_info", {{".debug_info", 1, 0, {}}}, ""},
        ContextCase{"empty_compressed_debug_info",
                    {{".debug_info", 1, kShfCompressed, zlib_chdr({}, 0)}},
                    ""},
        // A unit whose length runs past the end of the section.
        ContextCase{"unit_length_past_end",
                    {{".debug_info", 1, 0, padded(unit_header(0x1000, 4, 0), 4)}},
                    "Invalid DWARF data: "},
        // A unit of an unknown DWARF version.
        ContextCase{"unknown_unit_version",
                    {{".debug_info", 1, 0, padded(unit_header(11, 99, 0), 4)}},
                    "Invalid DWARF data: "},
        // A unit entry whose abbreviation table offset lies outside .debug_abbrev.
        ContextCase{"abbreviations_out_of_bounds",
                    {{".debug_info", 1, 0, with_entry(unit_header(11, 4, 0x500))},
                     {".debug_abbrev", 1, 0, {1, 0x11, 0, 0, 0}}},
                    "Invalid DWARF data: "},
        // A section that is read and does not decompress fails, and is named as listed even when
        // stored in the older ".zdebug_" form.
        ContextCase{"broken_compressed_debug_str",
                    {{".debug_str", 1, kShfCompressed, kTruncatedHeader}},
                    "Cannot read .debug_str: compression header is truncated"},
        ContextCase{"broken_zdebug_str",
                    {{".zdebug_str", 1, 0, kTruncatedZdebug}},
                    "Cannot read .debug_str: truncated zlib data"},
        // Sections that are never read are never checked either: broken ones do not matter.
        ContextCase{"broken_compressed_debug_names",
                    {{".debug_names", 1, kShfCompressed, kTruncatedHeader}},
                    ""},
        ContextCase{"broken_zdebug_names", {{".zdebug_names", 1, 0, kTruncatedZdebug}}, ""},
        ContextCase{"broken_zdebug_loclists", {{".zdebug_loclists", 1, 0, kTruncatedZdebug}}, ""},
        ContextCase{"broken_compressed_debug_macro", {{".debug_macro", 1, kShfCompressed, {}}}, ""},
        ContextCase{"compressed_section_declaring_too_much",
                    {{".debug_info", 1, kShfCompressed, zlib_chdr({1, 2, 3}, uint64_t{1} << 40)}},
                    "Cannot read .debug_info: declared decompressed size 1099511627776 exceeds "
                    "the limit of 1073741824 bytes"}),
    [](const auto& info) { return std::string(info.param.name); });

// Symbols whose names demangle to gigabytes are listed under their raw names, with `demangled`
// null; the ordinary names beside them demangle as always.
TEST(HostileImages, SymbolNamesThatDemangleWithoutEnd) {
  using testing_elf::nested_backrefs;
  using testing_elf::nested_substitutions;
  // Index 3 is the one name expected to demangle. "main" is not a mangled name and gives null for
  // that reason, unlike the three nested names before it.
  const std::vector<std::string> names = {nested_substitutions(21), nested_substitutions(22),
                                          nested_backrefs(31), "_Z3fooi", "main"};
  // The image is a temporary destroyed at the end of this statement, so the names compared below
  // must not point into it.
  auto analysis = analyze_elf(testing_elf::image_with_functions(names));
  ASSERT_TRUE(analysis.ok()) << analysis.error();
  ASSERT_EQ(analysis->functions.size(), names.size());
  // Functions come back by ascending address, so matching by index relies on the image placing the
  // names at rising addresses.
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(analysis->functions[i].name, names[i]);
    EXPECT_EQ(analysis->functions[i].demangled,
              i == 3 ? std::optional<std::string>("foo(int)") : std::nullopt)
        << names[i];
  }
  // A small bound on the JSON shows that no expanded name reaches the output.
  EXPECT_LT(elf_debug_info_json(1, *analysis).size(), 4096u);
}

// All compressed debug sections that are read together get one budget, checked on their headers
// before anything is decompressed; sections the symboliser never reads are neither counted nor
// decompressed. Streams that are only declared (a few bytes standing for gigabytes, which fail to
// decompress) show that nothing is decompressed before the refusal, and nothing unread at all.
struct BudgetCase {
  // Used as the test's name suffix, as in the suites above.
  const char* name;
  std::vector<Section> sections;
  std::string error;  // empty: loads (without DWARF, there being no .debug_info)
};

// The two payload bytes are the beginning of the zstd magic number, so the header can be read but
// decompression must fail. An error about truncated zstd data therefore proves that the budget
// check was passed and decompression was tried.
Section declared_only(std::string name, uint64_t declared) {
  return Section{std::move(name), 1, kShfCompressed,
                 testing_elf::zstd_chdr(declared, {0x28, 0xb5})};
}

class CompressedBudget : public ::testing::TestWithParam<BudgetCase> {};

// The error is compared in full, because it names the section at which the running total went over
// the budget.
TEST_P(CompressedBudget, OneBudgetForTheWholeImage) {
  ElfBuilder builder;
  builder.section(text());
  for (const auto& section : GetParam().sections) builder.section(section);
  builder.symbol({"fn", 0x10, 4, kFunc, kGlobal, 1});
  auto analysis = analyze_elf(builder.build());
  if (GetParam().error.empty()) {
    ASSERT_TRUE(analysis.ok()) << analysis.error();
    EXPECT_FALSE(analysis->has_dwarf);
  } else {
    ASSERT_FALSE(analysis.ok());
    EXPECT_EQ(analysis.error(), GetParam().error);
  }
}

// Takes the names from debug_section_names(), so a section added there is covered here too. 1 <<
// 30 equals the limit for one section without exceeding it, which leaves the shared budget as the
// reason for refusal.
std::vector<Section> sixteen_sections_of_one_gib() {
  std::vector<Section> out;
  for (const std::string& name : debug_section_names()) out.push_back(declared_only(name, 1 << 30));
  return out;
}

// The budget is 512 MiB. Three sections of 200 MiB make 400 after two and 600 after three. The
// error names .debug_str although .debug_line comes last in the image, so the total does not
// follow the order in the file. In the mixed case, 500 and 100 MiB would be over if the unread
// .debug_names counted; the zstd error shows that it did not.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompressedBudget,
    ::testing::Values(
        BudgetCase{"SixteenSectionsOfOneGiB", sixteen_sections_of_one_gib(),
                   "Cannot read .debug_abbrev: the compressed debug sections declare more than "
                   "536870912 bytes in all"},
        BudgetCase{
            "ThreeSectionsTogetherTooLarge",
            {declared_only(".debug_abbrev", 200 << 20), declared_only(".debug_str", 200 << 20),
             declared_only(".debug_line", 200 << 20)},
            "Cannot read .debug_str: the compressed debug sections declare more than "
            "536870912 bytes in all"},
        // Unread sections do not count: an image whose unread sections declare 1 GiB each loads.
        BudgetCase{
            "UnreadSectionsOfOneGiB",
            {testing_elf::zero_bomb(".debug_str", 8 << 20), declared_only(".debug_names", 1 << 30),
             declared_only(".debug_loc", 1 << 30), declared_only(".debug_loclists", 1 << 30),
             declared_only(".debug_macro", 1 << 30), declared_only(".debug_macinfo", 1 << 30)},
            ""},
        // Read sections near the budget: an unread one beside them does not tip it over (the
        // read one is then decompressed, and fails as the declaration it is).
        BudgetCase{
            "UnreadSectionBesideReadOnesNearTheBudget",
            {declared_only(".debug_str", 500 << 20), declared_only(".debug_names", 100 << 20)},
            "Cannot read .debug_str: truncated zstd data"},
        BudgetCase{"UnusedSectionWithinTheBudget",
                   {testing_elf::zero_bomb(".debug_names", 48 << 20),
                    testing_elf::zero_bomb(".debug_macro", 16 << 20)},
                   ""},
        BudgetCase{
            "UsedSectionWithinTheBudget", {testing_elf::zero_bomb(".debug_str", 8 << 20)}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// What the symboliser would build is reserved from the process's DWARF memory budget before it
// builds anything; DWARF that needs more than is free is refused with a text. The budget is made
// small here by holding most of it.
struct MemoryCase {
  const char* name;
  // Handed to dense_entries_image to set how much debug information the image holds.
  uint64_t entries;
  bool refused;
};

class DwarfMemoryBound : public ::testing::TestWithParam<MemoryCase> {};

// Holds back all but 64 MiB of the shared budget, then runs both entry points on one image and
// checks that the budget returns to the same level.
TEST_P(DwarfMemoryBound, RefusesWhatDoesNotFit) {
  constexpr uint64_t kFree = 64 << 20;
  MemoryBudget& budget = dwarf_memory_budget();
  // Guards the subtraction in the next statement: with less than 64 MiB free, the amount to
  // reserve would fall below zero.
  ASSERT_GT(budget.free(), kFree);
  // The reservation stays in scope to the end of the test, so both calls and the final check see
  // the same amount free.
  auto held = budget.reserve(budget.free() - kFree);
  ASSERT_TRUE(held.has_value());
  const auto image = testing_elf::dense_entries_image(GetParam().entries);
  auto analysis = analyze_elf(image);
  auto resolved = resolve_addresses(image, std::vector<uint64_t>{0x11}, true);
  if (GetParam().refused) {
    ASSERT_FALSE(analysis.ok());
    const std::string prefix = "Not enough memory for the DWARF data: reading it needs about ";
    // The text is checked at its start and its end; the estimate in the middle is left open, so
    // the memory formula can change without breaking this test.
    EXPECT_EQ(analysis.error().substr(0, prefix.size()), prefix) << analysis.error();
    EXPECT_TRUE(analysis.error().ends_with(" MiB, more than the 64 MiB free now"))
        << analysis.error();
    ASSERT_FALSE(resolved.ok());
    // The text includes the free amount, so equality also shows that the refused analysis kept
    // nothing that the second call would miss.
    EXPECT_EQ(resolved.error(), analysis.error());
  } else {
    ASSERT_TRUE(analysis.ok()) << analysis.error();
    EXPECT_TRUE(analysis->has_dwarf);
    ASSERT_TRUE(resolved.ok()) << resolved.error();
  }
  // Everything reserved for the image is given back once it is done with.
  EXPECT_EQ(budget.free(), kFree);
}

// 4 << 20 is 4194304 entries, for which 64 MiB would leave 16 bytes apiece; the case expects the
// estimate to be above that.
INSTANTIATE_TEST_SUITE_P(Cases, DwarfMemoryBound,
                         ::testing::Values(MemoryCase{"SmallFits", 1000, false},
                                           MemoryCase{"OneByteEntriesDoNot", 4 << 20, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DwarfMemoryBound, EstimateCoversOverlappingLinePrograms) {
  // Units naming line programs at distinct offsets of one section: each is parsed on its own, so
  // each counts from its offset to its end.
  std::vector<uint8_t> line(4096, 0);
  // The length is little-endian: 0xfc and 0x0f make 0x0ffc, or 4092. With its own four bytes the
  // first program fills the section and so overlaps the second.
  line[0] = 0xfc;  // unit_length 4092 at offset 0
  line[1] = 0x0f;
  line[0x800] = 0xff;  // 65535 at 0x800, running past the end: counted to the section's end
  line[0x801] = 0xff;
  DebugInfoCounts counts;
  counts.line_programs = {0, 0x800};
  // The second program has 4096 - 2048 = 2048 bytes up to the section's end. Together that is 4092
  // + 2048 = 6140 bytes, and at 64 for each byte the estimate is 392960; the shared bytes are
  // counted twice.
  EXPECT_EQ(estimate_symboliser_memory(counts, line, true, 0, 0), (4092 + 0x800) * 64u);
  counts.line_programs.push_back(4096);  // past the end: nothing to parse
  EXPECT_EQ(estimate_symboliser_memory(counts, line, true, 0, 0), (4092 + 0x800) * 64u);
}

TEST(DebugContext, UnreadableImagesAreUnsupported) {
  // The size is checked before the magic, so empty input gets the message about size.
  auto empty = analyze_elf({});
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error(), "Unsupported ELF file: file is too small to be an ELF image");
  // Exactly 16 bytes, the smallest size the reader accepts, so the refusal has to come from the
  // magic bytes.
  const std::vector<uint8_t> text_file = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o',
                                          'r', 'l', 'd', '!', '!', '!', '!', '!'};
  auto not_elf = resolve_addresses(text_file, std::vector<uint64_t>{1}, true);
  ASSERT_FALSE(not_elf.ok());
  EXPECT_EQ(not_elf.error(), "Unsupported ELF file: not an ELF image (bad magic)");
}

TEST(ResolveAddresses, LimitIsCheckedBeforeParsing) {
  const std::vector<uint64_t> many(kMaxResolveAddresses + 1, 0x10);
  // The empty image would itself be refused as too small. Getting the message about the limit
  // proves that the count is checked first.
  auto refused = resolve_addresses({}, many, true);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "At most 4096 addresses can be resolved per request.");
  const auto bytes = ElfBuilder().section(text()).build();
  // Exactly 4096 addresses are still accepted, so the limit is inclusive.
  const std::vector<uint64_t> exact(kMaxResolveAddresses, 0x10);
  auto answered = resolve_addresses(bytes, exact, true);
  ASSERT_TRUE(answered.ok());
  EXPECT_EQ(answered->size(), kMaxResolveAddresses);
}

TEST(ResolveAddresses, AnswersEachAddressAsRequestedInOrder) {
  const auto bytes = ElfBuilder().section(text()).build();
  // The repeated address gets two answers, and 0x125 is reported as 293, just as requested, not as
  // the adjusted address used for the lookup. Addresses that match nothing get an empty frame list
  // and no error.
  auto answered = resolve_addresses(bytes, std::vector<uint64_t>{0, 0x125, 0x125, 1}, true);
  ASSERT_TRUE(answered.ok());
  EXPECT_EQ(resolved_addresses_json(*answered),
            R"([{"address":0,"frames":[]},{"address":293,"frames":[]},)"
            R"({"address":293,"frames":[]},{"address":1,"frames":[]}])");
  auto none = resolve_addresses(bytes, std::vector<uint64_t>{}, true);
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(resolved_addresses_json(*none), "[]");
}

// Two steps in a fixed order: on Arm bit 0 is cleared, then the adjustment subtracts one but stops
// at zero. 0x125 on Arm becomes 0x124 and then 0x123; 1 becomes 0 and stays there instead of
// wrapping around. Stepping back one moves a return address into the call before it.
TEST(ResolveAddresses, ProbeAddress) {
  struct Case {
    uint64_t address;
    bool arm;
    bool adjust;
    uint64_t probe;
  };
  for (const Case& c :
       {Case{0x125, true, true, 0x123}, Case{0x125, false, true, 0x124}, Case{1, true, true, 0},
        Case{1, false, true, 0}, Case{0x125, true, false, 0x124}, Case{0x125, false, false, 0x125},
        Case{2, true, true, 1}}) {
    EXPECT_EQ(probe_address(c.address, c.arm, c.adjust), c.probe)
        << c.address << " arm=" << c.arm << " adjust=" << c.adjust;
  }
}

// An absolute part replaces the base, whether it starts with a slash, a backslash or a drive
// letter. Otherwise the base picks the separator: "C:\\work" and "\\work" join with a backslash,
// "C:/work" with a slash. A separator already at the end is not doubled, and an empty base adds
// none, so a relative name stays relative.
TEST(SourceFrames, PathJoining) {
  struct Case {
    const char* base;
    const char* part;
    const char* joined;
  };
  for (const Case& c : {
           Case{"", "a.c", "a.c"},
           Case{"/work", "src", "/work/src"},
           Case{"/work/", "src", "/work/src"},
           Case{"/work", "/usr/include", "/usr/include"},
           Case{"/work", "\\\\server\\share", "\\\\server\\share"},
           Case{"/work", "C:/src", "C:/src"},
           Case{"C:\\work", "src", "C:\\work\\src"},
           Case{"C:\\work\\", "a.c", "C:\\work\\a.c"},
           Case{"\\work", "a.c", "\\work\\a.c"},
           Case{"C:/work", "a.c", "C:/work/a.c"},
           Case{"/work", "D:\\x.c", "D:\\x.c"},
       }) {
    // push_path changes its first argument in place, so every case starts from a fresh copy of the
    // base.
    std::string path = c.base;
    push_path(path, c.part);
    EXPECT_EQ(path, c.joined) << c.base << " + " << c.part;
  }
}

}  // namespace
}  // namespace celqor
