#pragma once

#include <cstdint>
#include <span>

#include "base/memory_budget.h"
#include "dwarf/dwarf_prescan.h"

namespace celqor {

// At most this much memory (or half the machine's, when that is less) is used at once by all DWARF
// contexts together: their decompressed sections and the symboliser's structures.
inline constexpr uint64_t kMaxDwarfMemory = uint64_t{4} << 30;

// What one entry of a unit costs the symboliser: a 24-byte record in an array that grows by
// doubling (at most twice its contents resident while it moves).
inline constexpr uint64_t kSymboliserBytesPerEntry = 2 * 24;

// The process's allowance for DWARF contexts (kMaxDwarfMemory or half the physical memory).
MemoryBudget& dwarf_memory_budget();

// An upper bound of what the symboliser builds for DWARF data with these counts (entries,
// abbreviation tables, line programs, range lists and address ranges), in bytes.
uint64_t estimate_symboliser_memory(const DebugInfoCounts& counts,
                                    std::span<const uint8_t> debug_line, bool little_endian,
                                    uint64_t range_list_bytes, uint64_t aranges_bytes);

// What each reader builds whatever units it looks into: its unit headers and the abbreviation
// tables (every reader parses those its units use), in bytes.
uint64_t estimate_reader_memory(const DebugInfoCounts& counts);

// Adds count * each to a total, saturating at UINT64_MAX.
void add_bytes(uint64_t& total, uint64_t count, uint64_t each);

}  // namespace celqor
