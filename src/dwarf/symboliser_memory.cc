#include "dwarf/symboliser_memory.h"

#include <llvm/DebugInfo/DWARF/DWARFDebugLine.h>

#include <algorithm>

#include "base/byte_reader.h"

namespace celqor {

MemoryBudget& dwarf_memory_budget() {
  static MemoryBudget budget(physical_memory_share(kMaxDwarfMemory));
  return budget;
}

namespace {

// Sizes of the symboliser's records, with the room a growing array takes (up to twice its
// contents) and a tree node's overhead.
constexpr uint64_t kPerEntry = kSymboliserBytesPerEntry;
constexpr uint64_t kPerAddressEntry = 96;       // a node of the address-to-function map
constexpr uint64_t kPerAbbreviation = 2 * 160;  // a declaration with its inline attributes
constexpr uint64_t kPerAbbreviationAttribute = 2 * 16;
constexpr uint64_t kPerLineProgramByte = 64;  // at most a 32-byte row per byte of program
// parse_line_program reserves one row per byte of program.
static_assert(sizeof(llvm::DWARFDebugLine::Row) <= kPerLineProgramByte);
constexpr uint64_t kPerRangeListByte = 32;  // at most a map node per 3 bytes of range list
constexpr uint64_t kPerArangesByte = 8;
constexpr uint64_t kPerUnit = 4096;

}  // namespace

void add_bytes(uint64_t& total, uint64_t count, uint64_t each) {
  const uint64_t part = count > UINT64_MAX / each ? UINT64_MAX : count * each;
  total = part > UINT64_MAX - total ? UINT64_MAX : total + part;
}

uint64_t estimate_reader_memory(const DebugInfoCounts& counts) {
  uint64_t total = 0;
  add_bytes(total, counts.units, kPerUnit);
  add_bytes(total, counts.abbreviations, kPerAbbreviation);
  add_bytes(total, counts.abbreviation_attributes, kPerAbbreviationAttribute);
  return total;
}

uint64_t estimate_symboliser_memory(const DebugInfoCounts& counts,
                                    std::span<const uint8_t> debug_line, bool little_endian,
                                    uint64_t range_list_bytes, uint64_t aranges_bytes) {
  uint64_t total = 0;
  auto add = [&total](uint64_t count, uint64_t each) { add_bytes(total, count, each); };
  add(counts.entries, kPerEntry);
  add(counts.address_entries, kPerAddressEntry);
  add(counts.abbreviations, kPerAbbreviation);
  add(counts.abbreviation_attributes, kPerAbbreviationAttribute);
  add(counts.units, kPerUnit);
  add(range_list_bytes, kPerRangeListByte);
  add(aranges_bytes, kPerArangesByte);
  // Each line program a unit names is parsed on its own, from its offset to the end its header
  // gives (programs at distinct offsets may overlap).
  for (const uint64_t offset : counts.line_programs) {
    if (offset >= debug_line.size()) continue;
    ByteReader header(debug_line, static_cast<size_t>(offset),
                      little_endian ? Endian::kLittle : Endian::kBig);
    uint64_t length = header.u32();
    if (length == 0xffffffffu) length = header.u64();
    const uint64_t rest = debug_line.size() - offset;
    add(header.ok() ? std::min(length, rest) : rest, kPerLineProgramByte);
  }
  return total;
}

}  // namespace celqor
