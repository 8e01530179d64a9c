#include "shell/startup_marks.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <simdjson.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

namespace celqor::shell {
namespace {

double now_ms() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

TEST(StartupMarks, RecordNothingUntilEnabled) {
  StartupMarks marks;
  marks.mark(StartupMark::kMain);
  simdjson::dom::parser parser;
  const simdjson::dom::object json = parser.parse(marks.json()).get_object();
  EXPECT_EQ(json.size(), 1u);  // "processes" alone
  EXPECT_FALSE(json["processes"].error());
}

TEST(StartupMarks, KeepTheFirstInstantOfEachMarkByName) {
  StartupMarks marks;
  marks.enable();
  const double before = now_ms();
  marks.mark(StartupMark::kMain);
  marks.mark(StartupMark::kScriptServed);
  const double after = now_ms();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  marks.mark(StartupMark::kMain);  // already recorded: ignored

  simdjson::dom::parser parser;
  const simdjson::dom::object json = parser.parse(marks.json()).get_object();
  const double main = json["main"].get_double();
  EXPECT_GE(main, before);
  EXPECT_LE(main, after);
  EXPECT_GE(json["scriptServed"].get_double().value(), main);
  EXPECT_TRUE(json["contextBuilt"].error());  // never reached: left out
}

// The web engine's helper processes are children of the window program; each is listed with its
// name and its start on the same clock as the marks.
TEST(StartupMarks, ListTheProcessesThisProcessStarted) {
  const double before = now_ms();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
    _exit(127);
  }
  const double after = now_ms();

  // The child is listed once it has exec'd, which a loaded machine may take a while to do (and the
  // kernel's list of children may briefly miss a running child): ask again until it is there.
  StartupMarks marks;
  simdjson::dom::parser parser;
  std::string listing;
  std::optional<double> started;
  for (int attempt = 0; attempt < 200 && !started; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    listing = marks.json();
    const simdjson::dom::object json = parser.parse(listing).get_object();
    for (const simdjson::dom::element process : json["processes"].get_array()) {
      if (std::string_view(process["name"].get_string()) == "sleep") {
        started = process["started"].get_double();
      }
    }
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);

  ASSERT_TRUE(started.has_value()) << listing;
  // The kernel keeps the start in clock ticks (10 ms on most systems).
  EXPECT_GE(*started, before - 20);
  EXPECT_LE(*started, after + 20);
}

}  // namespace
}  // namespace celqor::shell
