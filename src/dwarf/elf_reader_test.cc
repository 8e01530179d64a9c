/*
 * Checks the ELF reader against small images built in memory, both well formed and damaged on
 * purpose. One helper builds a valid image, and the malformed cases overwrite or cut bytes at
 * fixed header offsets, then compare the exact error text. The remaining tests parse an image and
 * follow it through section lookup, section bytes, symbols and architecture naming. The parsed
 * file only borrows its bytes, so each test keeps the image in a variable or test parameter that
 * outlives it.
 */
#include "dwarf/elf_reader.h"

#include <gtest/gtest.h>

#include "testing/elf_builder.h"

namespace celqor {
namespace {

using testing_elf::ElfBuilder;
using testing_elf::Section;
using testing_elf::Symbol;

// The valid starting point for the other cases. Type 1 is SHT_PROGBITS and flags 6 is SHF_ALLOC
// plus SHF_EXECINSTR (2 + 4). The symbol's last three numbers are type 2 (STT_FUNC), binding 1
// (STB_GLOBAL) and section index 1. Changing any of these values also means changing the
// expectations in ReadsSectionsAndSymbols.
std::vector<uint8_t> good_image(bool is_64, bool little) {
  return ElfBuilder(is_64, little, 40)
      .section(Section{".text", 1, 6, std::vector<uint8_t>(32, 0)})
      .section(Section{".debug_str", 1, 0, {'a', 0}})
      .symbol(Symbol{"reset", 0x125, 8, 2, 1, 1})
      .build();
}

// Overwrites in place and never grows the image, so at + bytes.size() must not exceed
// image.size().
void patch(std::vector<uint8_t>& image, size_t at, std::vector<uint8_t> bytes) {
  std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<long>(at));
}

struct BadCase {
  const char* name;
  std::vector<uint8_t> bytes;
  const char* error;
};

class MalformedElfTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(MalformedElfTest, RefusedWithADescription) {
  auto file = ElfFile::parse(GetParam().bytes);
  ASSERT_FALSE(file.ok());
  EXPECT_EQ(file.error(), GetParam().error);
}

// Takes the image by value, so the damage stays in the returned copy and a case fits in one
// expression.
std::vector<uint8_t> with(std::vector<uint8_t> image, size_t at, std::vector<uint8_t> bytes) {
  patch(image, at, std::move(bytes));
  return image;
}

// The size must be below the current one, since resize would otherwise append zero bytes instead
// of cutting.
std::vector<uint8_t> cut(std::vector<uint8_t> image, size_t size) {
  image.resize(size);
  return image;
}

// The offsets and little-endian byte order used by the patches hold only for good_image(true,
// true); a 32-bit or big-endian image would need other values. For example, {0xf0, 0xff, 0xff, 0,
// ...} reads as offset 0xfffff0, and {0xff, 0x7f} as 32767 headers, which at 64 bytes each need
// about 2 MB. The last case relies on the header table ending the file: losing 10 bytes leaves its
// final header incomplete. The lambda's result becomes part of the test name, so names must be
// unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Images, MalformedElfTest,
    ::testing::Values(
        BadCase{"empty", {}, "file is too small to be an ELF image"},
        BadCase{"bad_magic", with(good_image(true, true), 1, {'X'}),
                "not an ELF image (bad magic)"},
        BadCase{"bad_class", with(good_image(true, true), 4, {3}), "invalid ELF class 3"},
        BadCase{"bad_data_encoding", with(good_image(true, true), 5, {0}),
                "invalid ELF data encoding 0"},
        // The header stops before e_shstrndx.
        BadCase{"truncated_header_64", cut(good_image(true, true), 60), "ELF header is truncated"},
        BadCase{"truncated_header_32", cut(good_image(false, true), 40), "ELF header is truncated"},
        // e_shoff (offset 40, 8 bytes) points past the end.
        BadCase{"section_headers_past_end",
                with(good_image(true, true), 40, {0xf0, 0xff, 0xff, 0, 0, 0, 0, 0}),
                "section header table is out of bounds"},
        // e_shentsize (offset 58) is not 64.
        BadCase{"wrong_section_header_size", with(good_image(true, true), 58, {63, 0}),
                "unexpected section header size 63"},
        // e_shnum (offset 60) claims more headers than the file holds.
        BadCase{"too_many_sections", with(good_image(true, true), 60, {0xff, 0x7f}),
                "section header table is out of bounds"},
        // e_shstrndx (offset 62) names no section.
        BadCase{"bad_name_table_index", with(good_image(true, true), 62, {99, 0}),
                "invalid section name table index"},
        // Section headers cut off at the end of the file.
        BadCase{"cut_in_section_headers",
                cut(good_image(true, true), good_image(true, true).size() - 10),
                "section header table is out of bounds"}),
    [](const auto& info) { return std::string(info.param.name); });

class ByteOrderAndClassTest : public ::testing::TestWithParam<std::tuple<bool, bool>> {};

// Machine 40 is expected to be "Arm" for both file classes, so the class does not affect this
// name.
TEST_P(ByteOrderAndClassTest, ReadsSectionsAndSymbols) {
  const auto [is_64, little] = GetParam();
  const auto bytes = good_image(is_64, little);
  auto file = ElfFile::parse(bytes);
  ASSERT_TRUE(file.ok()) << file.error();
  EXPECT_EQ(file->is_64(), is_64);
  EXPECT_EQ(file->is_little_endian(), little);
  EXPECT_EQ(file->architecture(), "Arm");
  const ElfSection* str = file->find_section(".debug_str");
  ASSERT_NE(str, nullptr);
  auto data = file->section_data(*str);
  ASSERT_TRUE(data.ok());
  EXPECT_EQ(data->bytes().size(), 2u);
  // The section is stored plain, so its bytes are a view into the image rather than a decompressed
  // copy.
  EXPECT_FALSE(data->owned());
  EXPECT_EQ(file->find_section(".debug_info"), nullptr);

  std::vector<ElfSymbol> symbols;
  // The copied symbols hold string views, which are read after the callback has returned and so
  // must stay valid beyond it.
  file->for_each_symbol([&](const ElfSymbol& s) { symbols.push_back(s); });
  ASSERT_EQ(symbols.size(), 2u);  // the null symbol, then reset
  EXPECT_EQ(symbols[1].name, "reset");
  EXPECT_EQ(symbols[1].value, 0x125u);
  EXPECT_EQ(symbols[1].size, 8u);
  EXPECT_EQ(symbols[1].type, 2);
  EXPECT_EQ(symbols[1].binding, 1);
  EXPECT_EQ(symbols[1].section_index, 1);
}

// Combine yields four images: each file class with each byte order.
INSTANTIATE_TEST_SUITE_P(Images, ByteOrderAndClassTest,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()));

// The header is copied and altered after parsing, so section_data has to check the bounds of the
// header it is given. A size equal to the whole image runs past the end from any offset above
// zero.
TEST(ElfReader, SectionDataOutOfBoundsFailsOnlyWhenAsked) {
  auto bytes = good_image(true, true);
  auto file = ElfFile::parse(bytes);
  ASSERT_TRUE(file.ok());
  ElfSection broken = *file->find_section(".debug_str");
  broken.size = bytes.size();
  auto data = file->section_data(broken);
  ASSERT_FALSE(data.ok());
  EXPECT_EQ(data.error(), "section data is out of bounds");
}

// An unreadable name does not drop the symbol: it is still visited with nullopt, keeping the count
// at three with the null symbol, and later indexes do not shift.
TEST(ElfReader, SymbolNamesThatCannotBeRead) {
  const auto bytes = ElfBuilder()
                         .section(Section{".text", 1, 6, std::vector<uint8_t>(16, 0)})
                         .symbol(Symbol{"ok", 0x10, 0, 2, 1, 1})
                         .symbol(Symbol{"bad\xff", 0x11, 0, 2, 1, 1})
                         .build();
  auto file = ElfFile::parse(bytes);
  ASSERT_TRUE(file.ok());
  std::vector<std::optional<std::string_view>> names;
  file->for_each_symbol([&](const ElfSymbol& s) { names.push_back(s.name); });
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[1], "ok");
  EXPECT_EQ(names[2], std::nullopt);  // invalid UTF-8
}

// Only e_shoff is cleared. Zero means that there is no section header table, so parsing succeeds,
// and without sections there is no symbol table to visit.
TEST(ElfReader, ImageWithoutSectionHeadersHasNoSections) {
  auto bytes = good_image(true, true);
  patch(bytes, 40, {0, 0, 0, 0, 0, 0, 0, 0});  // e_shoff = 0
  auto file = ElfFile::parse(bytes);
  ASSERT_TRUE(file.ok()) << file.error();
  EXPECT_TRUE(file->sections().empty());
  int symbols = 0;
  file->for_each_symbol([&](const ElfSymbol&) { ++symbols; });
  EXPECT_EQ(symbols, 0);
}

struct ArchCase {
  uint16_t machine;
  bool is_64;
  uint32_t flags;
  const char* name;
};

// Pairs of rows show what the name depends on. Machine 8 with flag 0x20 is "Mips64_N32" in a
// 32-bit file but "Mips64" in a 64-bit one, while machine 22 is known only as 64-bit.
TEST(ElfReader, ArchitectureNames) {
  for (const ArchCase& c : {
           ArchCase{2, false, 0, "Sparc"},
           ArchCase{2, true, 0, "Unknown"},
           ArchCase{3, true, 0, "I386"},
           ArchCase{8, false, 0x20, "Mips64_N32"},
           ArchCase{8, false, 0, "Mips"},
           ArchCase{8, true, 0x20, "Mips64"},
           ArchCase{20, false, 0, "PowerPc"},
           ArchCase{21, true, 0, "PowerPc64"},
           ArchCase{22, false, 0, "Unknown"},
           ArchCase{22, true, 0, "S390x"},
           ArchCase{40, false, 0, "Arm"},
           ArchCase{43, true, 0, "Sparc64"},
           ArchCase{62, false, 0, "X86_64_X32"},
           ArchCase{62, true, 0, "X86_64"},
           ArchCase{94, false, 0, "Xtensa"},
           ArchCase{175, true, 0, "E2K64"},
           ArchCase{183, false, 0, "Aarch64_Ilp32"},
           ArchCase{183, true, 0, "Aarch64"},
           ArchCase{243, false, 0, "Riscv32"},
           ArchCase{258, true, 0, "LoongArch64"},
           ArchCase{263, true, 0, "Sbf"},
           ArchCase{0x9026, true, 0, "Alpha"},
           ArchCase{0x9026, false, 0, "Unknown"},
           ArchCase{999, true, 0, "Unknown"},
       }) {
    EXPECT_EQ(elf_architecture_name(c.machine, c.is_64, c.flags), c.name)
        << c.machine << " " << c.is_64;
  }
}

// The expected name needs both fields read correctly: in the wrong byte order machine 8 would
// become 2048 and flags 0x20 would become 0x20000000.
TEST(ElfReader, MachineAndFlagsReadInTheDeclaredByteOrder) {
  const auto bytes = ElfBuilder(false, false, 8).flags(0x20).build();  // big-endian MIPS, ABI2
  auto file = ElfFile::parse(bytes);
  ASSERT_TRUE(file.ok()) << file.error();
  EXPECT_EQ(file->architecture(), "Mips64_N32");
}

}  // namespace
}  // namespace celqor
