#include "link/link_exchange.h"

#include <gtest/gtest.h>

#include <deque>
#include <ostream>
#include <thread>

#include "testing/bytes.h"
#include "testing/page_lost_target.h"

namespace celqor {
namespace {

using namespace std::chrono_literals;
using testing::Bytes;
using Kind = LinkIo::ReadResult::Kind;

constexpr LinkTexts kLineTexts{"closed", "too big", "read failed: ", "nothing", true};
constexpr LinkTexts kDeadlineTexts{"closed", "too big", "read failed: ", "nothing", false};

// A transport that plays a script of reads. Once the script is used up every read waits 5 ms and
// answers kRetry, as an idle link with a read time-out does.
class ScriptedIo : public LinkIo {
 public:
  struct Step {
    Kind kind;
    Bytes data;
    std::string error;
  };
  std::deque<Step> script;
  std::optional<std::string> write_error;
  Bytes written;

  Status write_all(std::span<const uint8_t> bytes) override {
    if (write_error) return make_error(*write_error);
    written.insert(written.end(), bytes.begin(), bytes.end());
    return {};
  }
  ReadResult read(std::span<uint8_t> buffer) override {
    if (script.empty()) {
      std::this_thread::sleep_for(5ms);
      return {Kind::kRetry, 0, {}};
    }
    Step& step = script.front();
    if (step.kind != Kind::kData) {
      ReadResult r{step.kind, 0, step.error};
      script.pop_front();
      return r;
    }
    const size_t n = std::min(buffer.size(), step.data.size() - used_);
    std::copy_n(step.data.begin() + static_cast<long>(used_), n, buffer.begin());
    used_ += n;
    if (used_ == step.data.size()) {
      script.pop_front();
      used_ = 0;
    }
    return {Kind::kData, n, {}};
  }

 private:
  size_t used_ = 0;  // bytes of the front data step already read
};

class RecordingSink : public ProgressSink {
 public:
  void post(std::string json) override { messages.push_back(std::move(json)); }
  std::vector<std::string> messages;
};

ScriptedIo::Step data(Bytes b) { return {Kind::kData, std::move(b), {}}; }
ScriptedIo::Step data(std::string_view s) { return {Kind::kData, Bytes(s.begin(), s.end()), {}}; }
ScriptedIo::Step retry() { return {Kind::kRetry, {}, {}}; }
ScriptedIo::Step end() { return {Kind::kEnd, {}, {}}; }
ScriptedIo::Step fail(std::string why) { return {Kind::kError, {}, std::move(why)}; }

// A PROF header of version 2 with `count` records (16 bytes), the rest of the packet not included.
Bytes v2_header(uint16_t count) {
  Bytes b = testing::ByteWriter().text("PROF").u16(2).u16(count).bytes;
  b.resize(16, 0);
  return b;
}

Bytes v2_packet(uint16_t count) {
  Bytes b = v2_header(count);
  b.resize(16 + count * 24 + 4, 0xAB);
  return b;
}

Bytes slice(const Bytes& b, size_t from, size_t to) {
  return Bytes(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(to));
}

std::string progress(uint64_t received, std::optional<uint64_t> expected) {
  return capture_progress_json(received, expected);
}

struct ExchangeCase {
  const char* name;
  std::vector<ScriptedIo::Step> script;
  bool packet_mode;
  LinkTexts texts;
  std::chrono::milliseconds timeout;
  // Either the answered bytes or the error text.
  std::optional<Bytes> answer;
  std::string error;
  std::vector<std::string> progress;
  // Whether the exchange should have run until its deadline.
  bool to_deadline;
  // Failure messages name the case instead of dumping its bytes.
  friend void PrintTo(const ExchangeCase& c, std::ostream* os) { *os << c.name; }
};

class Exchange : public ::testing::TestWithParam<ExchangeCase> {};

TEST_P(Exchange, FollowsTheEndRules) {
  const ExchangeCase& c = GetParam();
  ScriptedIo io;
  io.script.assign(c.script.begin(), c.script.end());
  RecordingSink sink;
  const auto start = std::chrono::steady_clock::now();
  Result<Bytes> got = run_exchange(io, c.texts, "prof-dump", c.timeout, c.packet_mode, &sink);
  const auto took = std::chrono::steady_clock::now() - start;

  EXPECT_EQ(io.written, Bytes({'p', 'r', 'o', 'f', '-', 'd', 'u', 'm', 'p', '\r', '\n'}));
  if (c.answer) {
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(*got, *c.answer);
  } else {
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error(), c.error);
  }
  EXPECT_EQ(sink.messages, c.progress);
  if (c.to_deadline) {
    EXPECT_GE(took, c.timeout);
  } else {
    EXPECT_LT(took, c.timeout);
  }
}

Bytes join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, Exchange,
    ::testing::Values(
        // A whole empty v2 packet (20 bytes) ends the capture at once.
        ExchangeCase{"complete_packet_ends_at_once",
                     {data(v2_packet(0))},
                     true,
                     kLineTexts,
                     2000ms,
                     v2_packet(0),
                     "",
                     {progress(20, 20)},
                     false},
        // Split packet: expected stays null until the 16 header bytes are in, then constant.
        ExchangeCase{"split_packet_progress",
                     {data(slice(v2_packet(1), 0, 10)), retry(), data(slice(v2_packet(1), 10, 30)),
                      data(slice(v2_packet(1), 30, 44))},
                     true,
                     kLineTexts,
                     2000ms,
                     v2_packet(1),
                     "",
                     {progress(10, std::nullopt), progress(30, 44), progress(44, 44)},
                     false},
        // Text before the packet is counted in `expected` and kept in the answer.
        ExchangeCase{"text_before_packet",
                     {data("boot\r\n"), data(v2_packet(0))},
                     true,
                     kLineTexts,
                     2000ms,
                     join({Bytes{'b', 'o', 'o', 't', '\r', '\n'}, v2_packet(0)}),
                     "",
                     {progress(6, std::nullopt), progress(26, 26)},
                     false},
        // Bytes after the packet in the same chunk are answered too.
        ExchangeCase{"bytes_after_packet",
                     {data(join({v2_packet(0), Bytes{'!'}}))},
                     true,
                     kLineTexts,
                     2000ms,
                     join({v2_packet(0), Bytes{'!'}}),
                     "",
                     {progress(21, 20)},
                     false},
        // A false candidate with a large count: wait for the deadline, answer what arrived.
        ExchangeCase{"incomplete_packet_at_deadline",
                     {data(v2_header(500))},
                     true,
                     kLineTexts,
                     150ms,
                     v2_header(500),
                     "",
                     {progress(16, 16 + 500 * 24 + 4)},
                     true},
        // Text mode with the line-feed rule: answered at the first idle read after the LF.
        ExchangeCase{"text_line_feed_then_idle",
                     {data("status: "), data("ok\n"), retry()},
                     false,
                     kLineTexts,
                     1500ms,
                     Bytes{'s', 't', 'a', 't', 'u', 's', ':', ' ', 'o', 'k', '\n'},
                     "",
                     {},
                     false},
        // Without a line feed the text reply waits for the deadline.
        ExchangeCase{"text_without_line_feed",
                     {data("ok")},
                     false,
                     kLineTexts,
                     150ms,
                     Bytes{'o', 'k'},
                     "",
                     {},
                     true},
        // The serial form has no line-feed rule.
        ExchangeCase{"text_serial_waits_deadline",
                     {data("ok\n"), retry()},
                     false,
                     kDeadlineTexts,
                     150ms,
                     Bytes{'o', 'k', '\n'},
                     "",
                     {},
                     true},
        // An idle read before any data does not end a text reply.
        ExchangeCase{"text_idle_before_data",
                     {retry(), retry()},
                     false,
                     kLineTexts,
                     120ms,
                     std::nullopt,
                     "nothing",
                     {},
                     true},
        // End of stream drops what arrived, in both modes.
        ExchangeCase{"end_of_stream_mid_packet",
                     {data(v2_header(3)), end()},
                     true,
                     kLineTexts,
                     2000ms,
                     std::nullopt,
                     "closed",
                     {progress(16, 16 + 72 + 4)},
                     false},
        ExchangeCase{"end_of_stream_text_mode",
                     {data("ok\n"), end()},
                     false,
                     kLineTexts,
                     2000ms,
                     std::nullopt,
                     "closed",
                     {},
                     false},
        // A read error that is not retried carries the OS text.
        ExchangeCase{"read_error",
                     {fail("Connection reset by peer (os error 104)")},
                     true,
                     kLineTexts,
                     2000ms,
                     std::nullopt,
                     "read failed: Connection reset by peer (os error 104)",
                     {},
                     false},
        // Nothing by the deadline: the no-response text, never an empty answer.
        ExchangeCase{
            "nothing_arrives", {}, true, kLineTexts, 100ms, std::nullopt, "nothing", {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExchangeLimit, ExactlyFourMebibytesIsAcceptedOneMoreByteIsNot) {
  // Filler without any "PROF", so only the deadline or the limit can end the exchange.
  const Bytes filler(kMaxReplyBytes, 'x');
  {
    ScriptedIo io;
    io.script.push_back(data(filler));
    RecordingSink sink;
    // The deadline ends this exchange, so it must leave room to read 4 MiB under a sanitizer on a
    // loaded machine.
    Result<Bytes> got = run_exchange(io, kLineTexts, "prof-dump", 1500ms, true, &sink);
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(got->size(), kMaxReplyBytes);
    EXPECT_EQ(sink.messages.back(), progress(kMaxReplyBytes, std::nullopt));
  }
  {
    ScriptedIo io;
    io.script.push_back(data(filler));
    io.script.push_back(data("y"));
    RecordingSink sink;
    Result<Bytes> got = run_exchange(io, kLineTexts, "prof-dump", 2000ms, true, &sink);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error(), "too big");
    // No message for the chunk that broke the limit.
    EXPECT_EQ(sink.messages.size(), kMaxReplyBytes / kReadChunkBytes);
    EXPECT_EQ(sink.messages.back(), progress(kMaxReplyBytes, std::nullopt));
  }
}

TEST(ExchangeSend, WriteFailureNamesTheWord) {
  ScriptedIo io;
  io.write_error = "Broken pipe (os error 32)";
  Result<Bytes> got = run_exchange(io, kLineTexts, "prof-status", 1500ms, false, nullptr);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), "Cannot send prof-status: Broken pipe (os error 32)");
}

TEST(ExchangeProgress, ThrowingSinkDoesNotEndTheCapture) {
  class Throwing : public ProgressSink {
   public:
    void post(std::string) override { throw std::runtime_error("channel closed"); }
  } sink;
  ScriptedIo io;
  io.script.push_back(data(v2_packet(0)));
  Result<Bytes> got = run_exchange(io, kLineTexts, "prof-dump", 1000ms, true, &sink);
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ(*got, v2_packet(0));
}

TEST(TargetCommandWord, OnlyStatusAndResetExactly) {
  struct Case {
    const char* word;
    bool accepted;
  };
  for (const Case& c :
       {Case{"prof-status", true}, Case{"prof-reset", true}, Case{"prof-dump", false},
        Case{"PROF-STATUS", false}, Case{" prof-status", false}, Case{"prof-status\r\n", false},
        Case{"", false}}) {
    EXPECT_EQ(is_target_command_word(c.word), c.accepted) << '"' << c.word << '"';
  }
}

// The texts of both links as the page reads them: the lost-target ones must match the page's
// pattern, time-outs, limits and connect failures must not.
TEST(LostTargetTexts, MatchThePagePatternExactlyWhenTheTargetIsGone) {
  struct Case {
    const char* text;
    bool lost;
  };
  const Case cases[] = {
      {"Cannot clear TCP input: Connection reset by peer (os error 104)", true},
      {"Cannot clear serial input: Input/output error (os error 5)", true},
      {"Cannot send prof-dump: Broken pipe (os error 32)", true},
      {"Cannot send prof-status: Input/output error (os error 5)", true},
      {"TCP capture read failed: Connection reset by peer (os error 104)", true},
      {"Serial capture read failed: Input/output error (os error 5)", true},
      {"TCP target closed connection", true},
      {"TCP target closed connection during capture", true},
      {"Serial device closed during capture", true},
      {"TCP socket is not connected", true},
      {"Serial port is not connected", true},
      // As the page's client re-raises it.
      {"Error: TCP socket is not connected", true},
      {"No telemetry response received from TCP target", false},
      {"No telemetry response received from target", false},
      {"TCP capture exceeds 4 MiB", false},
      {"Serial capture exceeds 4 MiB", false},
      {"TCP capture timeout must be between 100 and 10000 ms", false},
      {"Serial capture timeout must be between 100 and 10000 ms", false},
      {"Unsupported target command", false},
      {"Cannot connect to 127.0.0.1:9: Connection refused (os error 111)", false},
      {"TCP endpoint 127.0.0.1:4567 closed the connection immediately", false},
      {"Disconnect the current TCP target before connecting", false},
      {"Cannot open /dev/ttyACM0: Device or resource busy (os error 16)", false},
      {"A serial port and nonzero baud rate are required", false},
      {"TCP connection state is poisoned", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(testing::page_sees_lost_target(c.text), c.lost) << c.text;
  }
}

}  // namespace
}  // namespace celqor
