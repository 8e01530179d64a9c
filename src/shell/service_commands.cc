#include "shell/service_commands.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/os_error.h"
#include "base/process_setup.h"

namespace celqor::shell {

std::string restart_process(const std::string& program, const std::vector<std::string>& argv) {
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::fflush(stdout);
  std::fflush(stderr);
  // Descriptors inherited by the new image would keep exclusive ports and sockets held.
  if (syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) != 0) {
    for (int fd = 3; fd < static_cast<int>(sysconf(_SC_OPEN_MAX)); ++fd) {
      const int flags = fcntl(fd, F_GETFD);
      if (flags >= 0) fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
  }
  // The file at the program's path, which an installed update has replaced; "/proc/self/exe" only
  // when that path could not be read at start-up.
  execv(program.empty() ? "/proc/self/exe" : program.c_str(), args.data());
  return "Cannot restart the application: " + last_os_error_text();
}

void register_service_commands(CommandTable& table, std::vector<std::string> argv) {
  // The process service: restart only. There is deliberately no "process_exit": the page can
  // restart the application after an update but cannot end it. The updater service's commands
  // ("updater_check", "updater_download_and_install") are the updates module's, in the same table.
  table.add("process_restart", RunMode::kMain,
            [program = running_program_path(), argv = std::move(argv)](CallContext&) -> Answer {
              return make_error(restart_process(program, argv));
            });
}

}  // namespace celqor::shell
