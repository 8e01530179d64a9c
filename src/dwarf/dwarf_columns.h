#pragma once

// The columnar forms (layout in base/columns.h) of the two ELF answers, for the page: the same
// values as elf_debug_info_json and resolved_addresses_json without the text, whose parsing holds
// the page for hundreds of milliseconds on a large image. Column names follow the JSON keys; an
// absent text is written as the empty string with its bit in `present` clear.
//
//   "ELFI", dwarf_load_elf_columns:
//     scalars (one element each): u64 handle; str architecture; u8 hasDwarf (0 or 1)
//     per function, ascending by address:
//       u64 address size; str name demangled source;
//       u8  present: bit 0 demangled, bit 1 source
//   "RSLV", dwarf_resolve_return_addresses_columns:
//     per requested address, in request order: u64 address; u32 frameCount
//     per frame, address after address, innermost first:
//       str function file; u32 line column (0: none, as in SourceFrame);
//       u8  present: bit 0 function, bit 1 file

#include <cstdint>
#include <vector>

#include "base/result.h"
#include "dwarf/elf_analysis.h"
#include "dwarf/resolve_addresses.h"

namespace celqor {

inline constexpr char kElfColumnsSchema[] = "ELFI";
inline constexpr char kResolvedColumnsSchema[] = "RSLV";

Result<std::vector<uint8_t>> elf_debug_info_columns(uint64_t handle, const ElfAnalysis& analysis);

Result<std::vector<uint8_t>> resolved_addresses_columns(
    const std::vector<ResolvedAddress>& resolved);

}  // namespace celqor
