// celqor: starts the desktop application, celqor-window, with the allocator setting of
// setup_process already in its environment. The window program links the web engine, whose loading
// dominates start-up; were it to re-execute itself for that setting, it would load the engine
// twice. This launcher links none of it, so the extra exec costs about a millisecond.
//
// celqor-window is the one in the launcher's own directory (a build tree, or a copy of both
// programs), else the one at CELQOR_WINDOW_FROM_LAUNCHER relative to that directory (the installed
// tree: bin/celqor and libexec/celqor/celqor-window under one prefix).

#include <unistd.h>

#include <cstdio>
#include <string>

#include "base/os_error.h"
#include "base/process_setup.h"

namespace {
constexpr int kFatalExitStatus = 101;
}  // namespace

int main(int, char** argv) {
  std::string window = celqor::running_program_path();
  if (window.empty()) {
    std::fprintf(stderr, "error while running Celqor application: cannot locate the program: %s\n",
                 celqor::last_os_error_text().c_str());
    return kFatalExitStatus;
  }
  const std::string dir = window.substr(0, window.rfind('/') + 1);
  window = dir + "celqor-window";
  if (::access(window.c_str(), X_OK) != 0) window = dir + CELQOR_WINDOW_FROM_LAUNCHER;
  celqor::add_allocator_setting_to_environment();
  execv(window.c_str(), argv);
  std::fprintf(stderr, "error while running Celqor application: cannot start %s: %s\n",
               window.c_str(), celqor::last_os_error_text().c_str());
  return kFatalExitStatus;
}
