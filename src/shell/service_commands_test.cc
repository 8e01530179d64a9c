#include "shell/service_commands.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "testing/test_platform.h"

namespace celqor::shell {
namespace {

constexpr char kProbeVariable[] = "CELQOR_RESTART_PROBE_FD";
constexpr int kProbeClosed = 42;
constexpr int kProbeStillOpen = 43;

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
    restart_process({"shell_test", "--gtest_filter=RestartProbe.*"});
    _exit(3);  // the restart failed
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kProbeClosed);
}

TEST(ServiceCommands, OnlyRestartIsOffered) {
  CommandTable services;
  register_service_commands(services, {"celqor"});
  EXPECT_NE(services.find("process_restart"), nullptr);
  EXPECT_EQ(services.find("process_exit"), nullptr);
  EXPECT_EQ(services.find("test_echo_bytes"), nullptr);
}

TEST(TestCommands, EchoAnswersTheSameBytes) {
  CommandTable services;
  register_test_commands(services);
  TestPlatform platform;
  const Request request = Request::json(R"({"bytes":[0,1,255]})");
  CallContext call{"test_echo_bytes", request, platform};
  auto answer = services.find("test_echo_bytes")->handler(call);
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(*answer, "[0,1,255]");
}

}  // namespace
}  // namespace celqor::shell
