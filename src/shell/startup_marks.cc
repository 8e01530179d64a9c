/*
 * Keeps the first instant at which each start-up point was reached and reports it as JSON beside
 * the process's children. mark() stores epoch milliseconds in a slot indexed by the enum; json()
 * writes the filled slots, then reads /proc afresh on each call. Process starts are converted to
 * the same wall clock, so both kinds of instant can be compared directly.
 */
#include "shell/startup_marks.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/json_writer.h"

namespace celqor::shell {
namespace {

constexpr size_t kMarkCount = static_cast<size_t>(StartupMark::kCount);

// Matched to StartupMark by position alone: a mark inserted or moved in the enum needs the same
// change here.
constexpr std::array<std::string_view, kMarkCount> kMarkNames{
    "main",
    "contextBuilt",
    "displayOpen",
    "viewCreated",
    "pageRequested",
    "windowShown",
    "documentRequested",
    "documentServed",
    "scriptRequested",
    "scriptServed",
    "stylesheetRequested",
    "stylesheetServed",
};

double clock_ms(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Answers an empty string when the file cannot be opened, as when a process ends while it is being
// listed; started_children() then skips it for want of a parenthesis.
std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Child {
  std::string name;
  double started_ms = 0;  // epoch milliseconds
};

// The children of every thread of this process, with their start as /proc/PID/stat gives it (clock
// ticks since boot, on the boot-time clock), turned into epoch milliseconds.
std::vector<Child> started_children() {
  std::vector<Child> children;
  const long ticks_per_second = sysconf(_SC_CLK_TCK);
  if (ticks_per_second <= 0) return children;
  // The epoch time of boot: adding it to a time since boot gives epoch milliseconds.
  const double epoch_minus_boot_ms = clock_ms(CLOCK_REALTIME) - clock_ms(CLOCK_BOOTTIME);
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::istringstream pids(read_text(task.path() / "children"));
    for (std::string pid; pids >> pid;) {
      const std::filesystem::path dir = std::filesystem::path("/proc") / pid;
      std::string name = read_text(dir / "comm");
      while (!name.empty() && name.back() == '\n') name.pop_back();
      // The start time is the 22nd field; the command name (field 2) may hold spaces and
      // parentheses, so counting starts after its closing parenthesis.
      const std::string stat = read_text(dir / "stat");
      const size_t close = stat.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream fields(stat.substr(close + 1));
      std::string field;
      for (int number = 3; number <= 22; ++number) fields >> field;  // fields 3..22; keeps the 22nd
      if (!fields) continue;
      uint64_t ticks = 0;
      const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), ticks);
      if (error != std::errc() || end != field.data() + field.size()) continue;
      // With 100 ticks per second, 250 ticks become 2500 ms after boot.
      children.push_back(
          {std::move(name), epoch_minus_boot_ms + static_cast<double>(ticks) * 1e3 /
                                                      static_cast<double>(ticks_per_second)});
    }
  }
  // Children that started within the same tick compare equal and keep the order in which they were
  // found.
  std::stable_sort(children.begin(), children.end(),
                   [](const Child& a, const Child& b) { return a.started_ms < b.started_ms; });
  return children;
}

}  // namespace

void StartupMarks::mark(StartupMark mark) {
  auto& at = at_[static_cast<size_t>(mark)];
  if (enabled_ && !at) at = clock_ms(CLOCK_REALTIME);
}

std::string StartupMarks::json() const {
  JsonWriter out;
  out.begin_object();
  // Marks come out in enum order, not in order of time: run() reaches displayOpen before
  // contextBuilt, yet contextBuilt is written first.
  for (size_t i = 0; i < kMarkCount; ++i) {
    if (at_[i]) out.key(kMarkNames[i]).number(*at_[i]);
  }
  out.key("processes").begin_array();
  for (const Child& child : started_children()) {
    out.begin_object().key("name").string(child.name).key("started").number(child.started_ms);
    out.end_object();
  }
  out.end_array();
  out.end_object();
  return std::move(out).take();
}

StartupMarks& startup_marks() {
  static StartupMarks marks;
  return marks;
}

}  // namespace celqor::shell
