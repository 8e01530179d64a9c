#pragma once

// The members of a DebugContext, for the sources that open it, share its units out over lanes and
// look addresses up in it. Includes LLVM's headers, which no other module sees.

#include <llvm/ADT/StringMap.h>
#include <llvm/DebugInfo/DWARF/DWARFContext.h>
#include <llvm/DebugInfo/DWARF/DWARFDebugLine.h>
#include <llvm/DebugInfo/DWARF/DWARFUnit.h>
#include <llvm/Support/Error.h>
#include <llvm/Support/MemoryBuffer.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/memory_budget.h"
#include "dwarf/demangle.h"
#include "dwarf/elf_reader.h"

namespace celqor {

// A unit is known by its index among the units of .debug_info; kNoUnit stands for none.
inline constexpr uint32_t kNoUnit = UINT32_MAX;

// One instance of the DWARF reader over the context's sections, with what is cached over it. The
// reader parses lazily and is not thread-safe: one thread uses it at a time.
struct DwarfReader {
  std::unique_ptr<llvm::DWARFContext> dwarf;
  std::map<uint64_t, NameLanguage> languages;  // by unit offset
  // Source paths by unit index (high 32 bits) and file index (low 32 bits).
  std::unordered_map<uint64_t, std::optional<std::string>> paths;
  // Each unit's line program as the reader first answered it (null: none, or none that parses).
  std::unordered_map<uint32_t, const llvm::DWARFDebugLine::LineTable*> line_tables;
  // The line programs parsed, by offset in .debug_line, kept whole even when parsing failed part
  // way (units naming the same program then get what was parsed).
  std::unordered_map<uint64_t, std::unique_ptr<llvm::DWARFDebugLine::LineTable>> line_programs;
};

class DebugContext {
 public:
  // The memory this context may use: its decompressed sections and the symboliser's structures.
  std::vector<MemoryBudget::Reservation> reservations;
  // Sections stay alive (in the image or as decompressed copies) as long as the context, since the
  // DWARF reader keeps views into them.
  std::vector<SectionData> sections;
  llvm::StringMap<std::unique_ptr<llvm::MemoryBuffer>> buffers;
  uint8_t address_size = 8;
  bool little_endian = true;
  // The reader that checked the units and whose address ranges pick each address's unit. It looks
  // addresses up itself when there is one lane.
  DwarfReader main;
  // While `recording`, the first diagnostic of the main reader is kept here; afterwards its
  // diagnostics are dropped (nothing of ours or the reader's reaches standard error).
  bool recording = true;
  std::optional<std::string> first_error;
  std::span<const uint8_t> debug_line;

  // Offsets and lengths of the units of .debug_info, ascending; a unit's index is its place here.
  std::vector<uint64_t> unit_offsets;
  std::vector<uint64_t> unit_lengths;
  // With more than one lane: the lane of each unit, and the lanes' readers, each made on its first
  // use and kept with the context.
  size_t lane_count = 1;
  std::vector<uint32_t> lane_of_unit;
  std::vector<DwarfReader> lanes;
  // A one-pass look-up renews its reader after this much .debug_info (DebugImageOptions).
  uint64_t renew_reader_bytes = 0;
  // Whether the memory budget holds readers beside the main one; without, the main reader
  // answers every look-up.
  bool lane_readers = false;

  // Address ranges of all compile units, ascending by start, built on first use by the
  // line-table fallback (from any lane's thread).
  struct UnitRange {
    uint64_t start;
    uint64_t end;
    uint32_t unit;
  };
  std::once_flag unit_ranges_once;
  std::vector<UnitRange> unit_ranges;

  void report(llvm::Error error) {
    llvm::handleAllErrors(std::move(error), [this](const llvm::ErrorInfoBase& info) {
      if (recording && !first_error) first_error = info.message();
    });
  }

  // A reader over the sections whose diagnostics are dropped.
  std::unique_ptr<llvm::DWARFContext> quiet_reader() const {
    auto drop = [](llvm::Error e) { llvm::consumeError(std::move(e)); };
    return llvm::DWARFContext::create(buffers, address_size, little_endian, drop, drop);
  }

  DwarfReader& lane(size_t index) {
    DwarfReader& reader = lanes[index];
    if (!reader.dwarf) reader.dwarf = quiet_reader();
    return reader;
  }

  uint32_t unit_index(const llvm::DWARFUnit& unit) const {
    auto it = std::lower_bound(unit_offsets.begin(), unit_offsets.end(), unit.getOffset());
    if (it == unit_offsets.end() || *it != unit.getOffset()) return kNoUnit;
    return static_cast<uint32_t>(it - unit_offsets.begin());
  }
};

}  // namespace celqor
