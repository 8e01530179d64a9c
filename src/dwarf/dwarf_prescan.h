#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace celqor {

// Structural checks made before DWARF reaches the symboliser, which trusts the shapes checked here
// and misbehaves on malformed ones (reads out of bounds, or loops without end). Each answers a
// description of the first problem, or nullopt when the data is fine or is left for the
// symboliser's own checks.

// Every unit of .debug_info (or, with `types_section`, of the DWARF 4 .debug_types, whose headers
// add a type signature and offset): its header, its abbreviation table in .debug_abbrev, and every
// entry's attribute values (known forms, values inside the unit).
std::optional<std::string> check_debug_info(std::span<const uint8_t> debug_info,
                                            std::span<const uint8_t> debug_abbrev,
                                            bool little_endian, bool types_section = false);

// The directory and file tables of the DWARF 5 line program header at `offset` of .debug_line:
// entry fields only of the forms DWARF 5 allows there, and no entry count above 0 for an entry
// format without fields (such a count near 2^64 never runs out of data).
std::optional<std::string> check_line_header(std::span<const uint8_t> debug_line, uint64_t offset,
                                             bool little_endian);

}  // namespace celqor
