#pragma once

#include "base/command.h"

namespace celqor::testing {

// Commands that exist only while the window's test hook runs (never in normal use), linked into
// the window program as a library of their own (celqor_test_commands, on base alone):
// "test_echo_bytes" answers its `bytes` argument unchanged (a byte buffer both ways, for the
// bridge's round-trip benchmark); "test_channel_burst" posts `count` messages {"index": i} on its
// `progress` channel from a worker before answering null (the channel ordering check);
// "test_block" occupies a worker forever (a command still in flight when the window closes). The
// test hook adds them, and its window commands (shell/test_window_commands.h), to the one table.
void register_test_commands(CommandTable& table);

}  // namespace celqor::testing
