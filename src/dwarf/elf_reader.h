#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "dwarf/compressed_section.h"

namespace celqor {

// One section header, widened to 64 bits whatever the file class.
struct ElfSection {
  std::string name;  // raw bytes of the name; empty when the name cannot be read
  uint32_t name_offset = 0;
  uint32_t type = 0;
  uint64_t flags = 0;
  uint64_t offset = 0;
  uint64_t size = 0;
  uint32_t link = 0;
  uint64_t entsize = 0;
};

// One entry of the static symbol table.
struct ElfSymbol {
  std::optional<std::string_view> name;  // nullopt when the string-table entry cannot be read
  uint64_t value = 0;
  uint64_t size = 0;
  uint8_t type = 0;     // ELF st_info low nibble (STT_*)
  uint8_t binding = 0;  // ELF st_info high nibble (STB_*)
  uint16_t section_index = 0;
};

// A section's bytes after decompression: a view into the image, or an owned decompressed copy.
class SectionData {
 public:
  SectionData() = default;
  explicit SectionData(std::span<const uint8_t> in_place) : view_(in_place) {}
  explicit SectionData(std::vector<uint8_t> owned)
      : owned_(std::make_shared<std::vector<uint8_t>>(std::move(owned))), view_(*owned_) {}

  std::span<const uint8_t> bytes() const { return view_; }
  bool owned() const { return owned_ != nullptr; }

 private:
  std::shared_ptr<std::vector<uint8_t>> owned_;
  std::span<const uint8_t> view_;
};

// A parsed ELF image over borrowed bytes (either class, either byte order). Construction checks the
// header, the section header table, the section-name table and the static symbol table, so that
// later lookups only fail for the section whose data is asked for.
class ElfFile {
 public:
  // Refuses bytes that are not a well-formed ELF image, with a description of the problem.
  static Result<ElfFile> parse(std::span<const uint8_t> bytes);

  bool is_64() const { return is_64_; }
  bool is_little_endian() const { return little_endian_; }
  uint16_t machine() const { return machine_; }
  uint32_t flags() const { return flags_; }
  // One of the fixed architecture names ("Arm", "X86_64", ..., "Unknown").
  std::string_view architecture() const;

  const std::vector<ElfSection>& sections() const { return sections_; }
  // The first section of exactly this name.
  const ElfSection* find_section(std::string_view name) const;
  // Like find_section, but a ".debug_*" name that is absent is also looked up in its older
  // compressed form ".zdebug_*".
  const ElfSection* find_debug_section(std::string_view name) const;
  // The section's bytes, decompressed when the section is stored compressed (SHF_COMPRESSED with
  // zlib or Zstandard, or a ".zdebug_" section). Fails with a description of the problem.
  Result<SectionData> section_data(const ElfSection& section) const;
  // How the section is stored compressed, read from its header alone: nullopt when it is stored
  // plain. Fails with a description of the problem (bounds, header) as section_data would.
  Result<std::optional<CompressedStream>> compressed_stream(const ElfSection& section) const;

  // Calls fn for each entry of the first SHT_SYMTAB section, in index order. The dynamic symbol
  // table is not read.
  void for_each_symbol(const std::function<void(const ElfSymbol&)>& fn) const;
  // How many entries for_each_symbol visits.
  size_t symbol_count() const;

 private:
  ElfFile() = default;

  std::span<const uint8_t> bytes_;
  bool is_64_ = false;
  bool little_endian_ = true;
  uint16_t machine_ = 0;
  uint32_t flags_ = 0;
  std::vector<ElfSection> sections_;
  std::optional<size_t> symtab_;  // index into sections_
};

// The architecture name for an ELF e_machine value, file class and e_flags.
std::string_view elf_architecture_name(uint16_t machine, bool is_64, uint32_t flags);

}  // namespace celqor
