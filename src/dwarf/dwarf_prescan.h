#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace celqor {

// Structural checks made before DWARF reaches the symboliser, which trusts the shapes checked here
// and misbehaves on malformed ones (reads out of bounds, or loops without end). Each answers a
// description of the first problem, or nullopt when the data is fine or is left for the
// symboliser's own checks.

// What the symboliser will build from .debug_info, counted while it is checked: it holds every
// entry of a unit it looks into, every abbreviation table a unit uses (parsed again for each
// distinct offset), a map node for each address range of a function, and the line program that
// each unit names.
struct DebugInfoCounts {
  uint64_t units = 0;
  uint64_t entries = 0;          // null entries included
  uint64_t address_entries = 0;  // entries with DW_AT_low_pc or DW_AT_ranges
  uint64_t abbreviations = 0;    // declarations in the distinct tables used
  uint64_t abbreviation_attributes = 0;
  std::vector<uint64_t> line_programs;  // distinct DW_AT_stmt_list offsets of unit entries
  bool shared_line_programs = false;    // two unit entries name the same line program
  // Entries with a value that may name an entry of another unit (DW_FORM_ref_addr,
  // DW_FORM_ref_sig8, DW_FORM_GNU_ref_alt, or DW_FORM_indirect).
  uint64_t outside_references = 0;
  // Set when the entries or the abbreviation tables exceed the limits given to check_debug_info;
  // the check then stops early (the counts are incomplete).
  bool over_limit = false;
};

// Every unit of .debug_info (or, with `types_section`, of the DWARF 4 .debug_types, whose headers
// add a type signature and offset): its header, its abbreviation table in .debug_abbrev, and every
// entry's attribute values (known forms, values inside the unit). With `counts`, also counts what
// the symboliser will build, and stops early (over_limit) once the entries pass `max_entries` or
// the abbreviation tables' declarations and attributes (which the check itself keeps) pass
// `max_abbreviation_items`: data that large is refused whatever the rest holds.
std::optional<std::string> check_debug_info(std::span<const uint8_t> debug_info,
                                            std::span<const uint8_t> debug_abbrev,
                                            bool little_endian, bool types_section = false,
                                            DebugInfoCounts* counts = nullptr,
                                            uint64_t max_abbreviation_items = UINT64_MAX,
                                            uint64_t max_entries = UINT64_MAX);

// The directory and file tables of the DWARF 5 line program header at `offset` of .debug_line:
// entry fields only of the forms DWARF 5 allows there, and no entry count above 0 for an entry
// format without fields (such a count near 2^64 never runs out of data).
std::optional<std::string> check_line_header(std::span<const uint8_t> debug_line, uint64_t offset,
                                             bool little_endian);

}  // namespace celqor
