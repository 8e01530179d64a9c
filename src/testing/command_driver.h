#pragma once

// Calls commands of a table through the real dispatcher, each on its own test platform whose
// channels record their messages, and the compact forms tests compare answers in.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "dispatch/dispatcher.h"
#include "testing/test_platform.h"

namespace celqor::testing {

struct PendingCall {
  std::shared_ptr<TestPlatform> platform;
  std::future<Answer> answer;
  // Set when the answer was delivered.
  std::shared_ptr<std::chrono::steady_clock::time_point> answered_at;

  Answer get() { return answer.get(); }
  // Messages posted on the call's first channel.
  std::vector<std::string> messages() const {
    if (platform->sinks.empty()) return {};
    std::lock_guard<std::mutex> lock(platform->sinks.front()->mutex);
    return platform->sinks.front()->messages;
  }
};

class CommandDriver {
 public:
  CommandTable table;

  PendingCall start(const std::string& name, const std::string& args_json = "{}") {
    PendingCall call;
    call.platform = std::make_shared<TestPlatform>();
    call.answered_at = std::make_shared<std::chrono::steady_clock::time_point>();
    auto promise = std::make_shared<std::promise<Answer>>();
    call.answer = promise->get_future();
    auto at = call.answered_at;
    const bool known =
        command_dispatcher(table, pool_, Call{name, Request::json(args_json), call.platform},
                           [promise, at](Answer answer) {
                             *at = std::chrono::steady_clock::now();
                             promise->set_value(std::move(answer));
                           });
    if (!known) promise->set_value(make_error(command_not_found_text(name)));
    return call;
  }

  Answer call(const std::string& name, const std::string& args_json = "{}") {
    return start(name, args_json).get();
  }

 private:
  WorkerPool pool_;
};

// Dispatches one call on a test platform through the real dispatcher, waits for its answer and
// answers it as "ok: JSON", "ok bytes: JSON" (a byte-array answer) or "error: TEXT"; "declined"
// when the dispatcher does not take the name. Expects exactly one answer.
inline std::string dispatch(const CommandTable& table, WorkerPool& pool, const std::string& name,
                            Request request) {
  std::mutex mutex;
  std::condition_variable done;
  std::optional<std::string> result;
  int answers = 0;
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
  if (!known) return "declined";
  std::unique_lock<std::mutex> lock(mutex);
  done.wait(lock, [&] { return result.has_value(); });
  pool.wait_idle();
  EXPECT_EQ(answers, 1);
  return *result;
}

// The arguments of a link's capture: its time-out and a progress channel (channel 1).
inline std::string capture_args(uint64_t timeout_ms) {
  return R"({"timeoutMs":)" + std::to_string(timeout_ms) + R"(,"progress":{"$channel":1}})";
}
// The arguments of a link's text command.
inline std::string command_args(const std::string& word) {
  return R"({"command":")" + word + R"("})";
}

// The answer as "ok:<json>" or "error:<text>", for compact expectations.
inline std::string show(const Answer& answer) {
  return answer.ok() ? "ok:" + *answer : "error:" + answer.error();
}

// A byte buffer as the JSON array a command answers.
inline std::string json_bytes(const std::vector<uint8_t>& bytes) {
  std::string out = "[";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += ',';
    out += std::to_string(bytes[i]);
  }
  return out + "]";
}

// Checks the CaptureProgress messages of a capture whose reply of `total` bytes was sent in
// several writes and whose packet is located once `located_at` bytes are in: at least `min_count`
// messages (writes may arrive together or split, so the exact count is the transport's), keys in
// order, `received` growing with every message, `expected` null before the header is complete and
// `total` from then on, and the last message complete.
inline void expect_progress(const std::vector<std::string>& messages, uint64_t total,
                            uint64_t located_at, size_t min_count) {
  EXPECT_GE(messages.size(), min_count);
  ASSERT_FALSE(messages.empty());
  uint64_t last = 0;
  for (const std::string& m : messages) {
    unsigned long long received = 0;
    char expected[32] = {};
    ASSERT_EQ(
        std::sscanf(m.c_str(), "{\"received\":%llu,\"expected\":%31[^}]}", &received, expected), 2)
        << m;
    EXPECT_GT(received, last) << m;
    const std::string want = received >= located_at ? std::to_string(total) : "null";
    EXPECT_EQ(std::string(expected), want) << m;
    last = received;
  }
  EXPECT_EQ(last, total);
}

}  // namespace celqor::testing
