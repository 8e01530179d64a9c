#pragma once

#include "base/command.h"

namespace celqor {

// Adds parse_dump_bytes to the table.
void register_protocol_commands(CommandTable& table);

}  // namespace celqor
