#pragma once

#include "base/command.h"
#include "dwarf/dwarf_state.h"

namespace celqor {

// Adds this module's commands to the table.
void register_dwarf_commands(CommandTable& table, DwarfState& state);

}  // namespace celqor
