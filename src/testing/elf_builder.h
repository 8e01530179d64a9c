/*
 * Collects sections and symbols through chained calls and turns them into an image in build(). The
 * image is laid out as ELF header, section contents, then the section header table, with the name
 * tables and the symbol table generated on the way. build() works on a copy of the sections, so a
 * builder can be extended and built again. Field values are written as given, without being
 * checked, which is what lets a test describe a broken image.
 */
#pragma once

// A tiny ELF writer for tests: either class, either byte order, arbitrary sections and a static
// symbol table, so that malformed and corner-case images can be built byte by byte.

#include <cstdint>
#include <string>
#include <vector>

#include "testing/bytes.h"

namespace celqor::testing_elf {

struct Section {
  std::string name;
  uint32_t type = 1;  // SHT_PROGBITS
  uint64_t flags = 0;
  std::vector<uint8_t> data;
  uint32_t link = 0;
  uint64_t entsize = 0;
};

// The default section_index refers to the first section added, because index 0 is the null
// section.
struct Symbol {
  std::string name;
  uint64_t value = 0;
  uint64_t size = 0;
  uint8_t type = 2;     // STT_FUNC
  uint8_t binding = 1;  // STB_GLOBAL
  uint16_t section_index = 1;
};

class ElfBuilder {
 public:
  ElfBuilder(bool is_64 = true, bool little_endian = true, uint16_t machine = 62)
      : is_64_(is_64), little_(little_endian), machine_(machine) {}

  ElfBuilder& flags(uint32_t f) {
    flags_ = f;
    return *this;
  }
  // Sections are numbered from 1 in the order added (0 is the null section).
  ElfBuilder& section(Section s) {
    sections_.push_back(std::move(s));
    return *this;
  }
  ElfBuilder& symbol(Symbol s) {
    symbols_.push_back(std::move(s));
    return *this;
  }

  // Writes an integer of `width` bytes in the image's byte order (zero-extended past 8 bytes).
  void put(std::vector<uint8_t>& out, uint64_t v, int width) const {
    testing::put_int(out, v, width, little_);
  }

  std::vector<uint8_t> build() const {
    std::vector<Section> all = sections_;
    if (!symbols_.empty()) {
      // The leading zero byte makes offset 0 the empty name. A first symbol called "main"
      // therefore gets name offset 1, and the next one offset 6.
      Section strtab{".strtab", 3, 0, {0}, 0, 0};
      Section symtab{".symtab", 2, 0, {}, 0, static_cast<uint64_t>(is_64_ ? 24 : 16)};
      put(symtab.data, 0, is_64_ ? 24 : 16);  // the null symbol
      for (const auto& s : symbols_) {
        const uint32_t name = static_cast<uint32_t>(strtab.data.size());
        strtab.data.insert(strtab.data.end(), s.name.begin(), s.name.end());
        strtab.data.push_back(0);
        // Binding goes in the high four bits and type in the low four: the defaults 1 and 2 give
        // 0x12.
        const uint8_t info = static_cast<uint8_t>((s.binding << 4) | (s.type & 0xf));
        // The two classes order the fields differently: the 64-bit entry has info, other and
        // section index before value and size, the 32-bit entry has them last. The entries are 24
        // and 16 bytes long, matching entsize above.
        if (is_64_) {
          put(symtab.data, name, 4);
          symtab.data.push_back(info);
          symtab.data.push_back(0);
          put(symtab.data, s.section_index, 2);
          put(symtab.data, s.value, 8);
          put(symtab.data, s.size, 8);
        } else {
          put(symtab.data, name, 4);
          put(symtab.data, s.value, 4);
          put(symtab.data, s.size, 4);
          symtab.data.push_back(info);
          symtab.data.push_back(0);
          put(symtab.data, s.section_index, 2);
        }
      }
      // With two sections added, .symtab becomes number 3 and .strtab number 4, which is 2 + 2.
      // The sum holds only while the two are pushed in this order and before anything else.
      symtab.link = static_cast<uint32_t>(all.size() + 2);  // .strtab comes right after
      all.push_back(symtab);
      all.push_back(strtab);
    }
    Section shstrtab{".shstrtab", 3, 0, {0}, 0, 0};
    std::vector<uint32_t> names;
    for (auto* list : {&all}) {
      for (const auto& s : *list) {
        names.push_back(static_cast<uint32_t>(shstrtab.data.size()));
        shstrtab.data.insert(shstrtab.data.end(), s.name.begin(), s.name.end());
        shstrtab.data.push_back(0);
      }
    }
    // This table must contain its own name before it is copied into the list; a name appended
    // afterwards would be missing from the image.
    names.push_back(static_cast<uint32_t>(shstrtab.data.size()));
    const std::string self = ".shstrtab";
    shstrtab.data.insert(shstrtab.data.end(), self.begin(), self.end());
    shstrtab.data.push_back(0);
    all.push_back(shstrtab);

    const size_t ehsize = is_64_ ? 64 : 52;
    const size_t shentsize = is_64_ ? 64 : 40;
    // Space for the ELF header is reserved now and filled at the end, once the offset of the
    // section header table is known.
    std::vector<uint8_t> out(ehsize, 0);
    std::vector<uint64_t> offsets;
    // Each section starts at a multiple of 8, and its offset is kept for the header written later.
    // An empty section still gets an offset.
    for (const auto& s : all) {
      while (out.size() % 8) out.push_back(0);
      offsets.push_back(out.size());
      out.insert(out.end(), s.data.begin(), s.data.end());
    }
    while (out.size() % 8) out.push_back(0);
    const uint64_t shoff = out.size();
    put(out, 0, static_cast<int>(shentsize));  // null section header
    for (size_t i = 0; i < all.size(); ++i) {
      const Section& s = all[i];
      // Fields of w bytes follow the class, which makes an entry 16 + 6 * w bytes: 64 or 40, equal
      // to shentsize.
      const int w = is_64_ ? 8 : 4;
      put(out, names[i], 4);
      put(out, s.type, 4);
      put(out, s.flags, w);
      put(out, 0, w);  // sh_addr
      put(out, offsets[i], w);
      put(out, s.data.size(), w);
      put(out, s.link, 4);
      put(out, 0, 4);  // sh_info
      put(out, 1, w);  // sh_addralign
      put(out, s.entsize, w);
    }
    // The header.
    std::vector<uint8_t> h = {0x7f,
                              'E',
                              'L',
                              'F',
                              static_cast<uint8_t>(is_64_ ? 2 : 1),
                              static_cast<uint8_t>(little_ ? 1 : 2),
                              1,
                              0,
                              0,
                              0,
                              0,
                              0,
                              0,
                              0,
                              0,
                              0};
    put(h, 2, 2);  // ET_EXEC
    put(h, machine_, 2);
    put(h, 1, 4);
    const int w = is_64_ ? 8 : 4;
    put(h, 0, w);      // e_entry
    put(h, 0, w);      // e_phoff
    put(h, shoff, w);  // e_shoff
    put(h, flags_, 4);
    put(h, ehsize, 2);
    put(h, 0, 2);  // e_phentsize
    put(h, 0, 2);  // e_phnum
    put(h, shentsize, 2);
    // The count includes the null section, so the last section's index is one less than the count.
    put(h, all.size() + 1, 2);
    put(h, all.size(), 2);  // .shstrtab is the last section
    // The header comes to 40 + 3 * w bytes, 64 or 52, and so exactly covers the reserved space.
    std::copy(h.begin(), h.end(), out.begin());
    return out;
  }

 private:
  bool is_64_;
  bool little_;
  uint16_t machine_;
  uint32_t flags_ = 0;
  std::vector<Section> sections_;
  std::vector<Symbol> symbols_;
};

}  // namespace celqor::testing_elf
