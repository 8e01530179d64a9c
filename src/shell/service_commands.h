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

// Replaces this process with a fresh run of `program` (the running program's path taken at
// start-up, see running_program_path: after an installed update that path holds the new version).
// Every descriptor above standard error is marked close-on-exec first, so an open serial port or
// socket is released by the restart and the new process can open it again. Answers only when the
// restart failed.
std::string restart_process(const std::string& program, const std::vector<std::string>& argv);

}  // namespace celqor::shell
