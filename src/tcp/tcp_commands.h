#pragma once

#include "base/command.h"
#include "tcp/tcp_state.h"

namespace celqor {

// Adds this module's commands to the table.
void register_tcp_commands(CommandTable& table, TcpState& state);

}  // namespace celqor
