#pragma once

#include "base/command.h"

namespace celqor {

// Adds target_rpc_call. It runs on a worker rather than the main thread: its socket waits (up to
// about 5.5 s) must not freeze the window, and the page only awaits its answer.
void register_rpc_commands(CommandTable& table);

}  // namespace celqor
