#pragma once

// The lanes of a DebugContext: how many, which units each holds, and look-ups spread over their
// readers. For the sources that open a context and look addresses up in it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "dwarf/dwarf_prescan.h"
#include "dwarf/reader_use.h"

namespace celqor {

class DebugContext;
struct DwarfReader;

// How many lanes to give DWARF data with these counts (`requested`, or by its size and the
// processors when 0): one when a unit may refer into another or shares its line program, since a
// lane would then parse units of other lanes again.
size_t pick_lanes(size_t requested, const DebugInfoCounts& counts, uint64_t info_bytes);

// Records the units of .debug_info and shares them out over `lanes` lanes: runs of consecutive
// units of about equal size.
void assign_lanes(DebugContext& ctx, size_t lanes);

// Runs look(reader, index, unit) for each address (its index and unit) in the reader that answers
// for its unit: the main reader, or with several lanes (or one pass) the lanes' readers in
// parallel, each lane with the addresses of its units.
void look_up_each(DebugContext& ctx, std::span<const uint64_t> addresses, ReaderUse use,
                  const std::function<void(DwarfReader&, size_t, uint32_t)>& look);

}  // namespace celqor
