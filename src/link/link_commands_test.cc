// The scenarios the TCP and serial links share (capture with text, chunks and stale input, a silent
// target, a peer that goes away mid-capture, disconnect during a capture, repeated disconnects, a
// poisoned state), run through the dispatcher against the fake target on each link: a loopback TCP
// peer and a pseudo-terminal. What only one link does stays in tcp_commands_test and
// serial_commands_test.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fake_target/fake_target.h"
#include "serial/serial_commands.h"
#include "serial/serial_state.h"
#include "tcp/tcp_commands.h"
#include "tcp/tcp_state.h"
#include "testing/bytes.h"
#include "testing/command_driver.h"
#include "testing/page_lost_target.h"

namespace celqor {
namespace {

using namespace std::chrono_literals;
using fake::Behaviour;
using fake::FakeTarget;
using testing::Bytes;
using testing::capture_args;
using testing::command_args;
using testing::json_bytes;
using testing::page_sees_lost_target;
using testing::show;
using testing::text_bytes;

const std::string kNull = "ok:null";

// A link as the typed suite sees it: its command names, its fake peer, and its texts.
struct TcpLink {
  using State = TcpState;
  static constexpr const char* kName = "tcp";
  static constexpr const char* kNotConnected = "TCP socket is not connected";
  static constexpr const char* kNoResponse = "No telemetry response received from TCP target";
  static constexpr const char* kPoisoned = "TCP connection state is poisoned";

  static void register_commands(CommandTable& table, State& state) {
    register_tcp_commands(table, state);
  }
  static std::unique_ptr<FakeTarget> start(Behaviour behaviour) {
    return FakeTarget::start_tcp(std::move(behaviour));
  }
  static std::string connect_args(const std::string& where) {
    return R"({"endpoint":")" + where + R"("})";
  }
  static std::string where(const FakeTarget& target) { return target.endpoint(); }
  static std::string nowhere() { return "127.0.0.1:1"; }
  // A peer that closes during a capture is lost at once: the link is dropped.
  static void expect_closed_during_capture(const Answer& got) {
    EXPECT_EQ(show(got), "error:TCP target closed connection during capture");
  }
  static constexpr bool kLinkStaysAfterLoss = false;
};

struct SerialLink {
  using State = SerialState;
  static constexpr const char* kName = "serial";
  static constexpr const char* kNotConnected = "Serial port is not connected";
  static constexpr const char* kNoResponse = "No telemetry response received from target";
  static constexpr const char* kPoisoned = "Serial connection state is poisoned";

  static void register_commands(CommandTable& table, State& state) {
    register_serial_commands(table, state);
  }
  static std::unique_ptr<FakeTarget> start(Behaviour behaviour) {
    return FakeTarget::start_pty(std::move(behaviour));
  }
  static std::string connect_args(const std::string& where) {
    return R"({"portName":")" + where + R"(","baudRate":115200})";
  }
  static std::string where(const FakeTarget& target) { return target.device_path(); }
  static std::string nowhere() { return "/dev/null"; }
  // An unplugged device is seen either as the end of input or as a failed read.
  static void expect_closed_during_capture(const Answer& got) {
    ASSERT_FALSE(got.ok());
    EXPECT_TRUE(got.error() == "Serial device closed during capture" ||
                got.error().rfind("Serial capture read failed: ", 0) == 0)
        << got.error();
  }
  // No failure closes the port: it stays until disconnect.
  static constexpr bool kLinkStaysAfterLoss = true;
};

template <class Link>
class LinkCommands : public ::testing::Test {
 protected:
  void SetUp() override { Link::register_commands(driver_.table, state_); }

  // Behaviours are passed on from named objects, never from `{}` temporaries: GCC 12's flow
  // analysis at -O3 takes the temporaries' vectors for uninitialized (maybe-uninitialized).
  std::unique_ptr<FakeTarget> start(Behaviour behaviour) {
    return Link::start(std::move(behaviour));
  }
  void connect(const FakeTarget& target) {
    ASSERT_EQ(show(call("connect", Link::connect_args(Link::where(target)))), kNull);
  }
  // Calls <link>_<what>.
  Answer call(const std::string& what, const std::string& args = "{}") {
    return driver_.call(name(what), args);
  }
  testing::PendingCall begin(const std::string& what, const std::string& args = "{}") {
    return driver_.start(name(what), args);
  }
  static std::string name(const std::string& what) { return std::string(Link::kName) + "_" + what; }
  static std::string not_connected() { return std::string("error:") + Link::kNotConnected; }

  typename Link::State state_;
  testing::CommandDriver driver_;
};

using Links = ::testing::Types<TcpLink, SerialLink>;
class LinkNames {
 public:
  template <class Link>
  static std::string GetName(int) {
    return Link::kName;
  }
};
TYPED_TEST_SUITE(LinkCommands, Links, LinkNames);

struct CaptureCase {
  const char* name;
  std::string text;  // before the packet
  uint16_t version;  // of the packet
  uint16_t records;
  bool extended;
  size_t chunk;          // bytes per write
  std::string stale;     // written before the capture was asked for
  uint64_t header_size;  // the packet is located once its header is in
  size_t min_messages;
};

// The reply is the text and the packet in chunks: the answer is every byte of it, stale input is
// never part of it, and progress is posted as the bytes arrive.
TYPED_TEST(LinkCommands, CaptureOfTextAndChunkedPacketPostsProgressAndSkipsStaleInput) {
  const std::vector<CaptureCase> cases = {
      {"text_and_extended_packet", "dump follows\r\n", 5, 40, true, 500, "", 32, 2},
      {"prompt_after_boot_banner", "> ", 4, 30, false, 300, "boot banner v1.2\r\n", 28, 2},
      {"late_reply_before", "", 2, 0, false, 0, "late reply from before\n", 16, 1},
  };
  for (const CaptureCase& c : cases) {
    SCOPED_TRACE(c.name);
    Behaviour b;
    b.dump.bytes = testing::concat(
        {text_bytes(c.text), fake::build_prof_packet(c.version, c.records, c.extended)});
    b.dump.chunk = c.chunk;
    // Long enough apart that a reader stalled by a loaded machine (sanitizers, parallel tests)
    // still sees the writes in more than one read.
    b.dump.delay = c.chunk ? 40ms : 0ms;
    auto target = this->start(b);
    this->connect(*target);
    if (!c.stale.empty()) {
      target->send_unsolicited(text_bytes(c.stale));
      std::this_thread::sleep_for(30ms);
    }
    testing::PendingCall capture = this->begin("capture", capture_args(3000));
    ASSERT_EQ(show(capture.get()), "ok:" + json_bytes(b.dump.bytes));
    testing::expect_progress(capture.messages(), b.dump.bytes.size(), c.text.size() + c.header_size,
                             c.min_messages);
    EXPECT_EQ(target->commands(), std::vector<std::string>{"prof-dump"});
    EXPECT_EQ(show(this->call("disconnect")), kNull);
  }
}

TYPED_TEST(LinkCommands, NoResponseKeepsTheLinkOpen) {
  Behaviour silent;
  silent.silent = true;
  auto target = this->start(silent);
  this->connect(*target);
  const Answer got = this->call("capture", capture_args(100));
  EXPECT_EQ(show(got), std::string("error:") + TypeParam::kNoResponse);
  EXPECT_FALSE(page_sees_lost_target(got.error()));

  Behaviour answering;
  answering.dump.bytes = fake::build_prof_packet(2, 0);
  target->set_behaviour(answering);
  EXPECT_EQ(show(this->call("capture", capture_args(2000))),
            "ok:" + json_bytes(answering.dump.bytes));
}

// Part of a packet, then the peer goes away: the partial bytes are not answered, the failure reads
// as a lost target, and once the link is given up the commands find it not connected.
TYPED_TEST(LinkCommands, PeerClosingDuringACaptureIsALostTarget) {
  Behaviour b;
  b.dump.bytes = fake::build_prof_packet(5, 20);
  b.dump.bytes.resize(200);
  b.dump.close_after = true;
  auto target = this->start(b);
  this->connect(*target);
  const Answer got = this->call("capture", capture_args(2000));
  TypeParam::expect_closed_during_capture(got);
  EXPECT_TRUE(page_sees_lost_target(got.error()));

  if (TypeParam::kLinkStaysAfterLoss) {
    // Later commands fail again, each recognised as a lost target, until disconnect.
    const Answer again = this->call("capture", capture_args(500));
    ASSERT_FALSE(again.ok());
    EXPECT_TRUE(page_sees_lost_target(again.error())) << again.error();
    EXPECT_EQ(show(this->call("disconnect")), kNull);
  }
  EXPECT_EQ(show(this->call("capture", capture_args(500))), this->not_connected());
  EXPECT_EQ(show(this->call("target_command", command_args("prof-status"))), this->not_connected());
}

TYPED_TEST(LinkCommands, DisconnectWaitsForARunningCapture) {
  Behaviour b;
  b.dump.bytes = fake::build_prof_packet(2, 3);
  b.dump.delay = 300ms;
  auto target = this->start(b);
  this->connect(*target);
  testing::PendingCall capture = this->begin("capture", capture_args(3000));
  ASSERT_TRUE(target->wait_commands(1));
  testing::PendingCall disconnect = this->begin("disconnect");
  EXPECT_EQ(show(capture.get()), "ok:" + json_bytes(b.dump.bytes));
  EXPECT_EQ(show(disconnect.get()), kNull);
  // The disconnect answered only once the delayed reply was on its way and had been collected.
  EXPECT_GE(*disconnect.answered_at, target->last_dump_writing());
}

TYPED_TEST(LinkCommands, DisconnectIsIdempotent) {
  Behaviour defaults;
  auto target = this->start(defaults);
  this->connect(*target);
  EXPECT_EQ(show(this->call("disconnect")), kNull);
  EXPECT_EQ(show(this->call("disconnect")), kNull);
  EXPECT_EQ(show(this->call("target_command", command_args("prof-status"))), this->not_connected());
}

TYPED_TEST(LinkCommands, PoisonedStateAnswersEveryCommandTheSame) {
  this->state_.link->lock()->poison();
  for (const auto& [what, args] : std::vector<std::pair<std::string, std::string>>{
           {"connect", TypeParam::connect_args(TypeParam::nowhere())},
           {"disconnect", "{}"},
           {"capture", capture_args(500)},
           {"target_command", command_args("prof-status")}}) {
    EXPECT_EQ(show(this->call(what, args)), std::string("error:") + TypeParam::kPoisoned) << what;
  }
}

}  // namespace
}  // namespace celqor
