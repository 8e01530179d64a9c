#pragma once

#include "base/command.h"

namespace celqor {

// Adds parse_dump_bytes (JSON) and parse_dump_columns (the columnar form) to the table.
void register_protocol_commands(CommandTable& table);

}  // namespace celqor
