#pragma once

#include "base/command.h"
#include "lib/app_state.h"

namespace celqor {

// The table of every command of the back end, bound to the managed states.
CommandTable build_command_table(AppState& state);

}  // namespace celqor
