#pragma once

#include <string>

namespace celqor::shell {

// Ends the process now. Commands still running on workers (a capture waiting on its link, a file
// dialog) are abandoned: nothing joins them and no destructor runs. Standard output and error are
// flushed first.
[[noreturn]] void exit_now(int status);

// Prints `message` on standard error and exits with kFatalExitStatus.
[[noreturn]] void fatal(const std::string& message);

// fatal() with "error while running <product> application: <description>".
[[noreturn]] void fatal_run(const std::string& description);

}  // namespace celqor::shell
