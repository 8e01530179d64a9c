/*
 * Ends the process along one path: fatal_run() builds its text for fatal(), which prints it and
 * calls exit_now().
 */
#include "shell/process_exit.h"

#include <unistd.h>

#include <cstdio>

#include "config/app_config.h"
#include "shell/shell_app.h"

namespace celqor::shell {

void exit_now(int status) {
  // _exit() leaves stdio buffers unwritten, so pending output would be lost without these flushes.
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(status);
}

void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  exit_now(kFatalExitStatus);
}

void fatal_run(const std::string& description) {
  fatal("error while running " + std::string(config::kProductName) +
        " application: " + description);
}

}  // namespace celqor::shell
