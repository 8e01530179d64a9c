#pragma once

#include "base/command.h"
#include "dwarf/dwarf_state.h"

namespace celqor {

// The largest ELF body dwarf_load_elf accepts (64 MiB).
inline constexpr size_t kMaxElfBytes = size_t{64} << 20;

// Adds dwarf_load_elf (raw ELF body) and dwarf_resolve_return_addresses ({handle, addresses}).
void register_dwarf_commands(CommandTable& table, DwarfState& state);

}  // namespace celqor
