#pragma once

#include <string>
#include <vector>

#include "base/command.h"

namespace celqor::shell {

// The shell's own service commands, registered into the one command table beside the back end's
// commands: the process service (restart only; the page may restart the application but never exit
// it through a command) next to the updater service (updater_check, updater_download_and_install),
// which the updater module adds to the same table.
//
// `argv` is the program's command line as it started; restart runs the program file found at this
// process's path at registration (start-up) with it, in place of this process.
void register_service_commands(CommandTable& table, std::vector<std::string> argv);

// Commands that exist only while the test hook runs (never in normal use): "test_echo_bytes"
// answers its `bytes` argument unchanged (a byte buffer both ways, for the bridge's round-trip
// benchmark); "test_channel_burst" posts `count` messages {"index": i} on its `progress`
// channel from a worker before answering null (the channel ordering check); "test_block"
// occupies a worker forever (a command still in flight when the window closes). The test hook adds
// them, and its window commands (test_window_commands.h), to the same table.
void register_test_commands(CommandTable& table);

// Replaces this process with a fresh run of `program` (the running program's path taken at
// start-up, see running_program_path: after an installed update that path holds the new version).
// Every descriptor above standard error is marked close-on-exec first, so an open serial port or
// socket is released by the restart and the new process can open it again. Answers only when the
// restart failed.
std::string restart_process(const std::string& program, const std::vector<std::string>& argv);

}  // namespace celqor::shell
