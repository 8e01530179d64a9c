#pragma once

#include "base/command.h"
#include "file_watch/file_watch_state.h"

namespace celqor {

// Adds this module's commands to the table.
void register_file_watch_commands(CommandTable& table, FileWatchState& state);

}  // namespace celqor
