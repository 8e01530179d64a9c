#pragma once

#include "base/command.h"

namespace celqor {

// Adds parse_stream_bytes to the table.
void register_stream_decoder_commands(CommandTable& table);

}  // namespace celqor
