/*
 * Reads an ELF image of either class and byte order from a span that the object keeps without
 * copying, so the bytes must outlive it. parse checks the header, loads the section headers, gives
 * them names and picks the symbol table; the other methods work on what it stored. It also
 * verifies the bounds of the symbol table and its strings, which lets for_each_symbol use them
 * without checking again. Section contents are checked when they are asked for: section_data goes
 * through compressed_stream and decompresses if that finds a compression header.
 */
#include "dwarf/elf_reader.h"

#include <cstring>

#include "base/byte_reader.h"
#include "base/utf8.h"
#include "dwarf/compressed_section.h"

namespace celqor {
namespace {

// ELF constants used here (System V gABI).
constexpr uint8_t kClass32 = 1;
constexpr uint8_t kClass64 = 2;
constexpr uint8_t kDataLsb = 1;
constexpr uint8_t kDataMsb = 2;
constexpr uint32_t kShtSymtab = 2;
// Such a section takes up no space in the file; its size describes memory, so it must not be
// checked against the file.
constexpr uint32_t kShtNobits = 8;
constexpr uint64_t kShfCompressed = 0x800;
// Marks a section index too large for its 16-bit field, with the real value stored in section 0.
constexpr uint16_t kShnXindex = 0xffff;

// The NUL-terminated string at `offset` of a string table; nullopt when it is out of bounds or has
// no terminator.
std::optional<std::string_view> string_at(std::span<const uint8_t> table, uint64_t offset) {
  // Compares in 64 bits before the cast to size_t and guarantees that the rest searched below is
  // not empty.
  if (offset >= table.size()) return std::nullopt;
  const auto rest = table.subspan(static_cast<size_t>(offset));
  const void* nul = std::memchr(rest.data(), 0, rest.size());
  if (!nul) return std::nullopt;
  // The view points into the table and leaves out the terminator. In a table holding 0, 'a', 'b',
  // 0, offset 1 gives "ab" and offset 0 gives an empty string, which is a result and not a
  // failure.
  return std::string_view(reinterpret_cast<const char*>(rest.data()),
                          static_cast<const uint8_t*>(nul) - rest.data());
}

// A section's bytes as stored in the file (no decompression); nullopt when out of bounds.
std::optional<std::span<const uint8_t>> stored_bytes(std::span<const uint8_t> file,
                                                     const ElfSection& section) {
  if (section.type == kShtNobits) return std::span<const uint8_t>();
  // Written as a subtraction because offset + size could wrap around in 64 bits. In a file of 100
  // bytes, offset 40 allows a size of up to 60, and offset 100 allows size 0.
  if (section.offset > file.size() || section.size > file.size() - section.offset) {
    return std::nullopt;
  }
  return file.subspan(static_cast<size_t>(section.offset), static_cast<size_t>(section.size));
}

}  // namespace

// The class matters as much as the machine number: 62 is "X86_64" in a 64-bit file and
// "X86_64_X32" in a 32-bit one, while machines defined for one class give "Unknown" in the other.
// The header flags are consulted for 32-bit MIPS alone.
std::string_view elf_architecture_name(uint16_t machine, bool is_64, uint32_t flags) {
  auto pick = [is_64](std::string_view c32, std::string_view c64) { return is_64 ? c64 : c32; };
  switch (machine) {
    case 2:
      return pick("Sparc", "Unknown");
    case 3:
      return "I386";
    case 4:
      return pick("M68k", "Unknown");
    case 8:
      return is_64 ? "Mips64" : ((flags & 0x20) ? "Mips64_N32" : "Mips");
    case 15:
      return "Hppa";
    case 18:
      return pick("Sparc32Plus", "Unknown");
    case 20:
      return "PowerPc";
    case 21:
      return "PowerPc64";
    case 22:
      return pick("Unknown", "S390x");
    case 40:
      return "Arm";
    case 42:
      return pick("SuperH", "Unknown");
    case 43:
      return pick("Unknown", "Sparc64");
    case 50:
      return "Ia64";
    case 62:
      return pick("X86_64_X32", "X86_64");
    case 83:
      return "Avr";
    case 94:
      return pick("Xtensa", "Unknown");
    case 105:
      return "Msp430";
    case 133:
      return pick("Sharc", "Unknown");
    case 164:
      return "Hexagon";
    case 175:
      return pick("E2K32", "E2K64");
    case 183:
      return pick("Aarch64_Ilp32", "Aarch64");
    case 243:
      return pick("Riscv32", "Riscv64");
    case 247:
      return "Bpf";
    case 252:
      return "Csky";
    case 258:
      return pick("LoongArch32", "LoongArch64");
    case 263:
      return "Sbf";
    case 0x9026:
      return pick("Unknown", "Alpha");
    default:
      return "Unknown";
  }
}

// Returns an error for a malformed header or table, but a file without section headers is valid
// and yields an object with no sections and no symbols.
Result<ElfFile> ElfFile::parse(std::span<const uint8_t> bytes) {
  if (bytes.size() < 16) return make_error("file is too small to be an ELF image");
  if (bytes[0] != 0x7f || bytes[1] != 'E' || bytes[2] != 'L' || bytes[3] != 'F') {
    return make_error("not an ELF image (bad magic)");
  }
  ElfFile file;
  file.bytes_ = bytes;
  if (bytes[4] == kClass32)
    file.is_64_ = false;
  else if (bytes[4] == kClass64)
    file.is_64_ = true;
  else
    return make_error("invalid ELF class " + std::to_string(bytes[4]));
  if (bytes[5] == kDataLsb)
    file.little_endian_ = true;
  else if (bytes[5] == kDataMsb)
    file.little_endian_ = false;
  else
    return make_error("invalid ELF data encoding " + std::to_string(bytes[5]));

  // Elf32_Ehdr / Elf64_Ehdr after e_ident.
  ByteReader reader(bytes, 16, file.little_endian_ ? Endian::kLittle : Endian::kBig);
  reader.skip(2);  // e_type
  file.machine_ = reader.u16();
  reader.skip(4);  // e_version
  uint64_t shoff = 0;
  // The entry point and program header offset are 8 bytes each in the 64-bit class and 4 each in
  // the 32-bit one, so the amount skipped differs.
  if (file.is_64_) {
    reader.skip(16);  // e_entry, e_phoff
    shoff = reader.u64();
  } else {
    reader.skip(8);
    shoff = reader.u32();
  }
  file.flags_ = reader.u32();
  reader.skip(6);  // e_ehsize, e_phentsize, e_phnum
  const uint16_t shentsize = reader.u16();
  // Wider than the field in the header, because the count may be replaced below by the 64-bit size
  // of section 0.
  uint64_t shnum = reader.u16();
  uint32_t shstrndx = reader.u16();
  // One check covers the whole run of reads above, so none of these values may be relied on before
  // it.
  if (!reader.ok()) return make_error("ELF header is truncated");

  const size_t header_size = file.is_64_ ? 64 : 40;
  if (shoff == 0) {
    // No section header table: no sections, no symbols.
    return file;
  }
  // read_header steps and decodes by the standard size, so a table with another entry size would
  // be misread.
  if (shentsize != header_size) {
    return make_error("unexpected section header size " + std::to_string(shentsize));
  }
  auto read_header = [&](uint64_t index) -> std::optional<ElfSection> {
    // This sum can wrap for a huge offset or index. The next line therefore also limits both to
    // the file size, and the result is not used unless that holds.
    const uint64_t at = shoff + index * header_size;
    if (index > bytes.size() || shoff > bytes.size() || !in_bounds(bytes.size(), at, header_size)) {
      return std::nullopt;
    }
    ByteReader h(bytes, static_cast<size_t>(at), reader.endian());
    ElfSection s;
    const uint32_t name = h.u32();
    s.type = h.u32();
    if (file.is_64_) {
      s.flags = h.u64();
      h.skip(8);  // sh_addr
      s.offset = h.u64();
      s.size = h.u64();
      s.link = h.u32();
      h.skip(4 + 8);  // sh_info, sh_addralign
      s.entsize = h.u64();
    } else {
      s.flags = h.u32();
      h.skip(4);
      s.offset = h.u32();
      s.size = h.u32();
      s.link = h.u32();
      h.skip(4 + 4);
      s.entsize = h.u32();
    }
    // Only the offset can be kept for now, since the name table is itself a section and is not yet
    // known.
    s.name_offset = name;
    return s;
  };
  // Extended numbering: section 0 carries the real count and name-table index when they overflow.
  auto first = read_header(0);
  if (!first) return make_error("section header table is out of bounds");
  // An image with 70000 sections stores 0 in the header and 70000 in the size field of section 0.
  if (shnum == 0) shnum = first->size;
  if (shstrndx == kShnXindex) shstrndx = first->link;
  // Limits the count before memory is reserved for it: a file of 6400 bytes can hold at most 100
  // headers of 64 bytes. The table's offset is not considered here, so the loop still checks each
  // header.
  if (shnum > bytes.size() / header_size)
    return make_error("section header table is out of bounds");

  file.sections_.reserve(static_cast<size_t>(shnum));
  for (uint64_t i = 0; i < shnum; ++i) {
    auto s = read_header(i);
    if (!s) return make_error("section header table is out of bounds");
    file.sections_.push_back(std::move(*s));
  }
  // Index 0 means that there is no name table; the sections are kept but cannot be found by name.
  if (shstrndx != 0) {
    if (shstrndx >= file.sections_.size()) return make_error("invalid section name table index");
    const auto names = stored_bytes(bytes, file.sections_[shstrndx]);
    if (!names) return make_error("section name table is out of bounds");
    for (size_t i = 0; i < file.sections_.size(); ++i) {
      // A bad name offset is tolerated and leaves that one section without a name, whereas a bad
      // name table fails the whole parse.
      if (auto name = string_at(*names, file.sections_[i].name_offset))
        file.sections_[i].name = *name;
    }
  }
  for (size_t i = 0; i < file.sections_.size(); ++i) {
    if (file.sections_[i].type != kShtSymtab) continue;
    const ElfSection& symtab = file.sections_[i];
    // Both ranges are verified here because for_each_symbol dereferences them unchecked; loosening
    // this check would break it.
    if (!stored_bytes(bytes, symtab)) return make_error("symbol table is out of bounds");
    if (symtab.link >= file.sections_.size() || !stored_bytes(bytes, file.sections_[symtab.link])) {
      return make_error("invalid string table of the symbol table");
    }
    file.symtab_ = i;
    break;
  }
  return file;
}

std::string_view ElfFile::architecture() const {
  return elf_architecture_name(machine_, is_64_, flags_);
}

// Entries of type 0 are inactive and are skipped. If a name occurs twice, the first one wins. The
// pointer refers to this object's own section list.
const ElfSection* ElfFile::find_section(std::string_view name) const {
  for (const auto& s : sections_) {
    if (s.type != 0 && s.name == name) return &s;
  }
  return nullptr;
}

const ElfSection* ElfFile::find_debug_section(std::string_view name) const {
  if (const ElfSection* s = find_section(name)) return s;
  if (name.starts_with(".debug_")) {
    // Cutting the seven characters of ".debug_" turns ".debug_str" into ".zdebug_str". The plain
    // name is tried first, so it wins when both forms are present.
    return find_section(".zdebug_" + std::string(name.substr(7)));
  }
  return nullptr;
}

// There are three outcomes: an error, an empty optional for a section stored plainly, or the
// description of a compressed stream, which is not decompressed here.
Result<std::optional<CompressedStream>> ElfFile::compressed_stream(
    const ElfSection& section) const {
  const auto stored = stored_bytes(bytes_, section);
  if (!stored) return make_error("section data is out of bounds");
  // A placeholder, as Result needs some value to start with. Both header branches overwrite it and
  // the third returns, so the empty error does not reach a caller.
  Result<CompressedStream> compressed = make_error("");
  if (section.flags & kShfCompressed) {
    compressed = read_elf_chdr(*stored, is_64_, little_endian_);
  } else if (section.name.starts_with(".zdebug_")) {
    compressed = read_zdebug_header(*stored);
  } else {
    return std::optional<CompressedStream>();
  }
  if (!compressed) return std::move(compressed).take_error();
  return std::optional<CompressedStream>(*compressed);
}

Result<SectionData> ElfFile::section_data(const ElfSection& section) const {
  auto compressed = compressed_stream(section);
  if (!compressed) return std::move(compressed).take_error();
  // Dereferencing without a check is valid because compressed_stream has already returned an error
  // for a section out of bounds.
  if (!*compressed) return SectionData(*stored_bytes(bytes_, section));
  auto data = decompress(**compressed);
  if (!data) return std::move(data).take_error();
  return SectionData(std::move(data).value());
}

// The division drops an incomplete last entry, as the loop in for_each_symbol does: 100 bytes of
// 24-byte entries count as 4. The reserved first entry is included.
size_t ElfFile::symbol_count() const {
  if (!symtab_) return 0;
  return static_cast<size_t>(sections_[*symtab_].size / (is_64_ ? 24 : 16));
}

// Passes on every complete entry in table order, including the reserved first one and those
// without a readable name, so filtering is left to the callback.
void ElfFile::for_each_symbol(const std::function<void(const ElfSymbol&)>& fn) const {
  if (!symtab_) return;
  const ElfSection& symtab = sections_[*symtab_];
  const auto table = *stored_bytes(bytes_, symtab);
  const auto strings = *stored_bytes(bytes_, sections_[symtab.link]);
  const size_t entry = is_64_ ? 24 : 16;
  const Endian endian = little_endian_ ? Endian::kLittle : Endian::kBig;
  for (size_t at = 0; at + entry <= table.size(); at += entry) {
    ByteReader r(table, at, endian);
    ElfSymbol sym;
    const uint32_t name = r.u32();
    uint8_t info = 0;
    // The two classes order the fields differently: the 64-bit entry has the info byte and section
    // index before the value, the 32-bit one after the size.
    if (is_64_) {
      info = r.u8();
      r.skip(1);  // st_other
      sym.section_index = r.u16();
      sym.value = r.u64();
      sym.size = r.u64();
    } else {
      sym.value = r.u32();
      sym.size = r.u32();
      info = r.u8();
      r.skip(1);
      sym.section_index = r.u16();
    }
    // An info byte of 0x12 splits into type 2, a function, and binding 1, global.
    sym.type = info & 0xf;
    sym.binding = info >> 4;
    // The name stays unset if its offset is bad, it has no terminator or it is not valid UTF-8;
    // the symbol is still delivered.
    if (auto text = string_at(strings, name); text && is_valid_utf8(*text)) sym.name = text;
    fn(sym);
  }
}

}  // namespace celqor
