/*
 * Tests the dispatcher against the real command table, for names, argument refusals and answer
 * text, and against a small table whose handlers answer, refuse, fail and throw. The dispatch
 * helper turns the callback interface into a plain call: it blocks until the answer has come, from
 * the calling thread or a worker, and returns it as text. The test with many calls in flight uses
 * command_dispatcher directly and counts the answers itself. In both fixtures the table is
 * declared before the pool, so the pool is destroyed first.
 */
#include "lib/dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>

#include "base/json_args.h"
#include "base/json_writer.h"
#include "lib/app_state.h"
#include "lib/command_table.h"
#include "testing/test_platform.h"

namespace celqor {
namespace {

// Dispatches one call and answers "ok: JSON", "ok bytes: JSON" (a byte-array answer), "error: TEXT"
// or "declined".
std::string dispatch(const CommandTable& table, WorkerPool& pool, const std::string& name,
                     Request request) {
  // The callback captures these locals by reference and may run on a worker thread, so the
  // function must not return before the worker has finished with them.
  std::mutex mutex;
  std::condition_variable done;
  std::optional<std::string> result;
  int answers = 0;
  // A main command runs the callback before this call returns, so the mutex must not be held here:
  // the callback locks it itself.
  const bool known = command_dispatcher(
      table, pool, Call{name, std::move(request), std::make_shared<TestPlatform>()},
      [&](Answer answer) {
        std::lock_guard<std::mutex> lock(mutex);
        ++answers;
        if (answer) {
          result = (answer->is_bytes() ? "ok bytes: " : "ok: ") + answer->json();
        } else {
          result = "error: " + answer.error();
        }
        done.notify_all();
      });
  // A declined call never gets an answer, so waiting for one here would hang.
  if (!known) return "declined";
  std::unique_lock<std::mutex> lock(mutex);
  // The predicate also covers an answer that came before the wait began, as with main commands; a
  // bare wait would miss that notification.
  done.wait(lock, [&] { return result.has_value(); });
  pool.wait_idle();
  EXPECT_EQ(answers, 1);
  return *result;
}

class RealTable : public testing::Test {
 protected:
  std::string call(const std::string& name, const std::string& args) {
    return dispatch(table_, pool_, name, Request::json(args));
  }
  AppState state_;
  CommandTable table_ = build_command_table(state_);
  WorkerPool pool_;
};

TEST_F(RealTable, NamesMatchExactly) {
  for (const char* name : {"Parse_stream_bytes", "parse_stream_byte", "parse_stream_bytes ", ""}) {
    EXPECT_EQ(call(name, "{}"), "declined") << name;
  }
  EXPECT_EQ(command_not_found_text("Parse_stream_bytes"), "Command Parse_stream_bytes not found");
}

TEST_F(RealTable, RefusalsNameTheArgumentTheCommandAndTheDetail) {
  struct Case {
    const char* args;
    const char* expected;
  };
  // In order: a missing key, a value one above the u8 maximum of 255, and a string where a boolean
  // is due.
  const Case cases[] = {
      {R"({"verifyCrc": true})",
       "error: invalid args `bytes` for command `parse_stream_bytes`: command parse_stream_bytes "
       "missing required key bytes"},
      {R"({"bytes": [256], "verifyCrc": true})",
       "error: invalid args `bytes` for command `parse_stream_bytes`: invalid value: integer "
       "`256`, "
       "expected u8"},
      {R"({"bytes": [], "verifyCrc": "yes"})",
       "error: invalid args `verifyCrc` for command `parse_stream_bytes`: invalid type: string "
       "\"yes\", expected a boolean"},
  };
  for (const Case& c : cases) EXPECT_EQ(call("parse_stream_bytes", c.args), c.expected);
  EXPECT_EQ(dispatch(table_, pool_, "parse_stream_bytes", Request::raw("abc")),
            "error: invalid args `bytes` for command `parse_stream_bytes`: command "
            "parse_stream_bytes expected a value for key bytes but the IPC call used a bytes "
            "payload");
}

TEST_F(RealTable, AnswersAreCompactJson) {
  EXPECT_EQ(call("parse_stream_bytes", R"({"bytes": [], "verifyCrc": false, "extra": 1})"),
            R"(ok: {"events":[],"stats":{"framesReceived":0,"framesValid":0,"framesCrcError":0,)"
            R"("droppedFrames":0,"corruptBytesSkipped":0}})");
}

// A table of test commands exercising the run modes.
class TestTable : public testing::Test {
 protected:
  void SetUp() override {
    table_.add("no_args", RunMode::kMain,
               [](CallContext&) -> Answer { return std::string("null"); });
    table_.add("echo_bytes", RunMode::kTask, [](CallContext& call) -> Answer {
      ArgReader args(call);
      auto bytes = args.bytes("bytes");
      // A bad argument does not stop the handler by itself, so ok() has to be checked before bytes
      // is used.
      if (!args.ok()) return args.refusal();
      return Payload::byte_array(std::move(bytes));
    });
    // Runs as a task, so the test also shows that an exception on a worker becomes an answer.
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
  EXPECT_EQ(dispatch(table_, pool_, "no_args", Request::raw("\x01\x02")), "ok: null");
}

TEST_F(TestTable, ByteBufferAnswerPassesThroughAsBytes) {
  EXPECT_EQ(dispatch(table_, pool_, "echo_bytes", Request::json(R"({"bytes":[80,82,79]})")),
            "ok bytes: [80,82,79]");
  // The same argument can arrive beside the JSON as a named buffer; 0 and 255 are the ends of the
  // u8 range.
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
  // One counter per call, so a lost answer and a doubled one cannot cancel out as they could in
  // total alone.
  std::vector<int> answers(kCalls, 0);
  int total = 0;
  for (int i = 0; i < kCalls; ++i) {
    // Not `"literal" + std::to_string(...)`: GCC 12 at -O3 takes it for an overlapping copy.
    std::string body = "{\"bytes\":[";
    body += std::to_string(i) + "]}";
    // The callback takes i by value because the loop moves on while earlier calls may still run;
    // the rest is shared by reference and is kept alive by the waits below.
    ASSERT_TRUE(command_dispatcher(
        table_, pool_, Call{"echo_bytes", Request::json(body), std::make_shared<TestPlatform>()},
        [&, i](Answer answer) {
          std::lock_guard<std::mutex> lock(mutex);
          EXPECT_EQ(*answer, std::string("[").append(std::to_string(i)).append("]"));
          ++answers[i];
          ++total;
          done.notify_all();
        }));
  }
  std::unique_lock<std::mutex> lock(mutex);
  done.wait(lock, [&] { return total == kCalls; });
  // Released before waiting for the pool, so that a further callback could take the mutex and be
  // counted instead of blocking its worker.
  lock.unlock();
  pool_.wait_idle();
  for (int count : answers) EXPECT_EQ(count, 1);
}

// A task command for which no thread can be started is answered once, with the reason, and the
// pool goes on serving once threads can be had again.
TEST_F(TestTable, TaskWithoutAThreadIsAnsweredWithAnError) {
  bool threads_available = false;
  // The thread starter reads threads_available by reference, so the same pool goes from being
  // refused threads to getting them once the flag is flipped below.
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
  EXPECT_EQ(dispatch(table_, starved, "echo_bytes", Request::json(R"({"bytes":[1]})")),
            "ok bytes: [1]");
}

}  // namespace
}  // namespace celqor
