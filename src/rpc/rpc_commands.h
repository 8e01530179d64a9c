#pragma once

#include "base/command.h"


namespace celqor {

// Adds this module's commands to the table.
void register_rpc_commands(CommandTable& table);

}  // namespace celqor
