#include "dwarf/dwarf_commands.h"

namespace celqor {

void register_dwarf_commands(CommandTable& /*table*/, DwarfState& /*state*/) {}

}  // namespace celqor
