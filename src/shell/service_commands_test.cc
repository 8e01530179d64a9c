#include "shell/service_commands.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/process_setup.h"

namespace celqor::shell {
namespace {

constexpr char kProbeVariable[] = "CELQOR_RESTART_PROBE_FD";
constexpr char kReplaceVariable[] = "CELQOR_RESTART_PROBE_REPLACE";
constexpr int kProbeClosed = 42;
constexpr int kProbeStillOpen = 43;
constexpr int kNewVersionRan = 44;

// Runs only inside the re-executed program (see below): reports whether the descriptor that was
// open before the restart is gone.
TEST(RestartProbe, InheritedDescriptorIsClosed) {
  const char* fd_text = std::getenv(kProbeVariable);
  if (fd_text == nullptr) GTEST_SKIP() << "only meaningful after a restart";
  const int fd = std::atoi(fd_text);
  _exit(fcntl(fd, F_GETFD) == -1 ? kProbeClosed : kProbeStillOpen);
}

// A restart runs the same program again, and an open port or socket (a descriptor without
// close-on-exec) does not survive into the new process, where it would stay locked.
TEST(Restart, RunsTheProgramAgainWithoutInheritedDescriptors) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int fd = open("/dev/null", O_RDONLY);  // deliberately without O_CLOEXEC
    if (fd < 0) _exit(2);
    setenv(kProbeVariable, std::to_string(fd).c_str(), 1);
    restart_process(running_program_path(), {"shell_test", "--gtest_filter=RestartProbe.*"});
    _exit(3);  // the restart failed
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kProbeClosed);
}

// Runs only inside a copy of this program started by the test below: takes its path as the shell
// does at start-up, replaces its file as an installed update does, and restarts.
TEST(RestartProbe, UpdatedProgramRestarts) {
  if (std::getenv(kReplaceVariable) == nullptr) GTEST_SKIP() << "only meaningful in the copy";
  unsetenv(kReplaceVariable);
  const std::string program = running_program_path();
  const std::string update = program + ".new";
  {
    std::ofstream out(update);
    out << "#!/bin/sh\nexit " << kNewVersionRan << "\n";
  }
  if (chmod(update.c_str(), 0755) != 0 || rename(update.c_str(), program.c_str()) != 0) _exit(2);
  restart_process(program, {program, "--gtest_filter=RestartProbe.*"});
  _exit(3);  // the restart failed
}

// After an update replaced the program file, a restart runs the new file, not the image the
// process was started from.
TEST(Restart, RunsTheProgramFileThatAnUpdateReplaced) {
  char dir_template[] = "/tmp/celqor-restart-XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::filesystem::path copy = std::filesystem::path(dir_template) / "shell_test";
  std::filesystem::copy_file(running_program_path(), copy);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setenv(kReplaceVariable, "1", 1);
    execl(copy.c_str(), copy.c_str(), "--gtest_filter=RestartProbe.UpdatedProgramRestarts",
          static_cast<char*>(nullptr));
    _exit(4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  std::filesystem::remove_all(dir_template);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kNewVersionRan);
}

TEST(ServiceCommands, OnlyRestartIsOffered) {
  CommandTable services;
  register_service_commands(services, {"celqor"});
  EXPECT_NE(services.find("process_restart"), nullptr);
  EXPECT_EQ(services.find("process_exit"), nullptr);
  EXPECT_EQ(services.find("test_echo_bytes"), nullptr);
}

}  // namespace
}  // namespace celqor::shell
