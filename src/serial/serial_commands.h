#pragma once

#include "base/command.h"
#include "serial/serial_state.h"

namespace celqor {

// Adds this module's commands to the table.
void register_serial_commands(CommandTable& table, SerialState& state);

}  // namespace celqor
