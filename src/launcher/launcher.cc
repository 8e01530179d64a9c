// A launcher: starts the program it stands for with the allocator setting of setup_process already
// in its environment. The programs it starts link the web engine or the DWARF reader, whose loading
// and static set-up take tens of milliseconds; were such a program to re-execute itself for that
// setting, it would pay them twice. The launcher links none of it, so the extra exec costs about a
// millisecond.
//
// Built once per program, with three definitions: CELQOR_LAUNCHED_PROGRAM, the program's file name,
// looked for in the launcher's own directory (a build tree, or a copy of both programs);
// CELQOR_LAUNCHED_FROM_LAUNCHER, where an installed tree keeps it, relative to that directory;
// CELQOR_LAUNCHER_ERROR, the start of the launcher's error lines.

#include <unistd.h>

#include <cstdio>
#include <string>

#include "base/os_error.h"
#include "base/process_setup.h"

namespace {
constexpr int kFatalExitStatus = 101;
}  // namespace

int main(int, char** argv) {
  std::string program = celqor::running_program_path();
  if (program.empty()) {
    std::fprintf(stderr, "%s: cannot locate the program: %s\n", CELQOR_LAUNCHER_ERROR,
                 celqor::last_os_error_text().c_str());
    return kFatalExitStatus;
  }
  const std::string dir = program.substr(0, program.rfind('/') + 1);
  program = dir + CELQOR_LAUNCHED_PROGRAM;
  if (::access(program.c_str(), X_OK) != 0) program = dir + CELQOR_LAUNCHED_FROM_LAUNCHER;
  celqor::add_allocator_setting_to_environment();
  execv(program.c_str(), argv);
  std::fprintf(stderr, "%s: cannot start %s: %s\n", CELQOR_LAUNCHER_ERROR, program.c_str(),
               celqor::last_os_error_text().c_str());
  return kFatalExitStatus;
}
