/*
 * Runs a small table of lambda commands through the dispatcher and compares the answers as text,
 * where the prefix tells a plain answer, a byte answer and an error apart. Main and task commands
 * share one fixture, whose pool serves the tests that need no special thread starter. The test
 * with many calls in flight uses command_dispatcher directly and counts the replies itself.
 */
#include "dispatch/dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>

#include "base/json_args.h"
#include "base/json_writer.h"
#include "testing/command_driver.h"
#include "testing/test_platform.h"

namespace celqor {
namespace {

using testing::dispatch;

// A table of test commands exercising the run modes.
class TestTable : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so no test sees another's workers or commands.
  void SetUp() override {
    table_.add("no_args", RunMode::kMain,
               [](CallContext&) -> Answer { return std::string("null"); });
    table_.add("echo_bytes", RunMode::kTask, [](CallContext& call) -> Answer {
      ArgReader args(call);
      auto bytes = args.bytes("bytes");
      if (!args.ok()) return args.refusal();
      return Payload::byte_array(std::move(bytes));
    });
    table_.add("throws", RunMode::kTask,
               [](CallContext&) -> Answer { throw std::runtime_error("boom"); });
    table_.add("fails", RunMode::kMain,
               [](CallContext&) -> Answer { return make_error("handler text, unchanged"); });
  }
  CommandTable table_;
  WorkerPool pool_;
};

TEST_F(TestTable, CommandWithoutArgumentsIgnoresWhatIsSent) {
  EXPECT_EQ(dispatch(table_, pool_, "no_args", Request::json(R"({"anything": [1, 2]})")),
            "ok: null");
  // These bytes are not JSON; the answer stays the same because the handler never looks at the
  // request.
  EXPECT_EQ(dispatch(table_, pool_, "no_args", Request::raw("\x01\x02")), "ok: null");
}

TEST_F(TestTable, ByteBufferAnswerPassesThroughAsBytes) {
  EXPECT_EQ(dispatch(table_, pool_, "echo_bytes", Request::json(R"({"bytes":[80,82,79]})")),
            "ok bytes: [80,82,79]");
  // Here the bytes travel as a named buffer beside an empty JSON object; 0 and 255 are the ends of
  // the byte range.
  EXPECT_EQ(dispatch(table_, pool_, "echo_bytes", Request::json("{}", {{"bytes", {0, 255}}})),
            "ok bytes: [0,255]");
}

TEST_F(TestTable, HandlerErrorsPassUnchangedAndThrowsAreAnswered) {
  EXPECT_EQ(dispatch(table_, pool_, "fails", Request::json("{}")),
            "error: handler text, unchanged");
  EXPECT_EQ(dispatch(table_, pool_, "throws", Request::json("{}")),
            "error: command throws failed: boom");
}

TEST_F(TestTable, ManyCallsInFlightAreEachAnsweredOnce) {
  constexpr int kCalls = 64;
  std::mutex mutex;
  std::condition_variable done;
  std::vector<int> answers(kCalls, 0);
  int total = 0;
  for (int i = 0; i < kCalls; ++i) {
    // Not `"literal" + std::to_string(...)`: GCC 12 at -O3 takes it for an overlapping copy.
    std::string body = "{\"bytes\":[";
    body += std::to_string(i) + "]}";
    ASSERT_TRUE(command_dispatcher(
        table_, pool_, Call{"echo_bytes", Request::json(body), std::make_shared<TestPlatform>()},
        [&, i](Answer answer) {
          // Replies arrive on several workers at once, so the counters are changed only under the
          // mutex. `i` is captured by value because the loop moves on before the reply runs.
          std::lock_guard<std::mutex> lock(mutex);
          EXPECT_EQ(*answer, std::string("[").append(std::to_string(i)).append("]"));
          ++answers[i];
          ++total;
          done.notify_all();
        }));
  }
  std::unique_lock<std::mutex> lock(mutex);
  done.wait(lock, [&] { return total == kCalls; });
  // Released before wait_idle(), since a job that still needed the mutex could then never finish.
  // wait_idle() in turn keeps the locals alive until no job can refer to them.
  lock.unlock();
  pool_.wait_idle();
  for (int count : answers) EXPECT_EQ(count, 1);
}

// A task command for which no thread can be started is answered once, with the reason, and the
// pool goes on serving once threads can be had again.
TEST_F(TestTable, TaskWithoutAThreadIsAnsweredWithAnError) {
  // The starter is called inside submit(), on the submitting thread, so a plain bool is enough
  // while only the test thread submits.
  bool threads_available = false;
  WorkerPool starved(std::chrono::seconds(10), 4, [&](std::function<void()> body) -> Status {
    if (!threads_available) {
      return make_error(
          "cannot create a worker thread: Resource temporarily unavailable "
          "(os error 11)");
    }
    return start_detached_thread(std::move(body));
  });
  EXPECT_EQ(dispatch(table_, starved, "echo_bytes", Request::json(R"({"bytes":[1]})")),
            "error: command echo_bytes could not be started: cannot create a worker thread: "
            "Resource temporarily unavailable (os error 11)");
  // A main command needs no thread.
  EXPECT_EQ(dispatch(table_, starved, "fails", Request::json("{}")),
            "error: handler text, unchanged");
  threads_available = true;
  // The refused job has left the queue, so this call starts the pool's first worker and gets its
  // own answer.
  EXPECT_EQ(dispatch(table_, starved, "echo_bytes", Request::json(R"({"bytes":[1]})")),
            "ok bytes: [1]");
}

}  // namespace
}  // namespace celqor
