#include "base/process_setup.h"

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

namespace celqor {
namespace {
constexpr char kTunable[] = "glibc.malloc.hugetlb=1";
}  // namespace

bool add_allocator_setting_to_environment() {
  const char* current = std::getenv("GLIBC_TUNABLES");
  if (current && std::strstr(current, "glibc.malloc.hugetlb")) return false;
  // Also marks the attempt, so a failed or ignored re-exec is never repeated.
  std::string value = current && *current ? std::string(current) + ":" + kTunable : kTunable;
  return setenv("GLIBC_TUNABLES", value.c_str(), 1) == 0;
}

std::string running_program_path() {
  std::string buffer(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) return {};
  buffer.resize(static_cast<size_t>(n));
  return buffer;
}

void setup_process(char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  if (!add_allocator_setting_to_environment()) return;
  execv("/proc/self/exe", argv);
  // Re-exec failed: carry on with the default allocator.
}

}  // namespace celqor
