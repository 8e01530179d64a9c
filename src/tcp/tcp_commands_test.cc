// The four tcp_ commands through the dispatcher against the fake target on loopback: what only the
// TCP link does. The scenarios it shares with the serial link are in link_commands_test.
#include "tcp/tcp_commands.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <ostream>
#include <thread>

#include "fake_target/fake_target.h"
#include "link/link_exchange.h"
#include "testing/bytes.h"
#include "testing/command_driver.h"
#include "testing/loopback.h"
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

Bytes concat(const Bytes& a, const Bytes& b) { return testing::concat({a, b}); }

std::string endpoint_args(const std::string& endpoint) {
  return R"({"endpoint":")" + endpoint + R"("})";
}

class TcpCommands : public ::testing::Test {
 protected:
  void SetUp() override { register_tcp_commands(driver_.table, state_); }

  // Behaviours are passed on from named objects, never from `{}` temporaries: GCC 12's flow
  // analysis at -O3 takes the temporaries' vectors for uninitialized (maybe-uninitialized).
  std::unique_ptr<FakeTarget> start() {
    Behaviour defaults;
    return start(std::move(defaults));
  }
  std::unique_ptr<FakeTarget> start(Behaviour behaviour) {
    return FakeTarget::start_tcp(std::move(behaviour));
  }
  void connect(const FakeTarget& target) {
    ASSERT_EQ(show(driver_.call("tcp_connect", endpoint_args(target.endpoint()))), kNull);
  }
  Answer call(const std::string& name, const std::string& args = "{}") {
    return driver_.call(name, args);
  }

  TcpState state_;
  testing::CommandDriver driver_;
};

TEST_F(TcpCommands, EndpointFormsConnectToTheSameTarget) {
  auto target = start();
  for (const std::string& form : {"tcp://127.0.0.1:" + std::to_string(target->port()),
                                  "  127.0.0.1 : " + std::to_string(target->port()) + "  ",
                                  "TCP://127.0.0.1:+" + std::to_string(target->port())}) {
    SCOPED_TRACE(form);
    EXPECT_EQ(show(call("tcp_connect", endpoint_args(form))), kNull);
    EXPECT_EQ(show(call("tcp_target_command", command_args("prof-status"))),
              "ok:" + json_bytes(text_bytes("profiler running records=3\n")));
    EXPECT_EQ(show(call("tcp_disconnect")), kNull);
  }
}

TEST_F(TcpCommands, ConnectFailuresLeaveTheLinkEmpty) {
  const uint16_t closed = testing::unused_loopback_port();
  Behaviour closes;
  closes.close_on_accept = true;
  auto refusing = start(closes);
  const std::string refusing_label = "127.0.0.1:" + std::to_string(refusing->port());
  struct Case {
    std::string endpoint;
    std::string error_prefix;
  };
  for (const Case& c : {
           Case{"127.0.0.1:" + std::to_string(closed),
                "Cannot connect to 127.0.0.1:" + std::to_string(closed) +
                    ": Connection refused (os error 111)"},
           // Accepts and closes at once: refused by the liveness probe.
           Case{refusing_label,
                "TCP endpoint " + refusing_label + " closed the connection immediately"},
           // The mixed-case prefix stays in the host, which then does not resolve.
           Case{"Tcp://" + refusing_label, "Cannot resolve 'Tcp://" + refusing_label + "': "},
           Case{"[::1]:4567", "Cannot resolve '[::1]:4567': "},
           Case{"127.0.0.1", "Invalid TCP endpoint '127.0.0.1': expected host:port"},
       }) {
    SCOPED_TRACE(c.endpoint);
    const Answer got = call("tcp_connect", endpoint_args(c.endpoint));
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().substr(0, c.error_prefix.size()), c.error_prefix) << got.error();
    EXPECT_FALSE(page_sees_lost_target(got.error()));
    EXPECT_EQ(show(call("tcp_capture", capture_args(500))), "error:TCP socket is not connected");
  }
}

TEST_F(TcpCommands, GreetingIsNeverPartOfAReply) {
  Behaviour b;
  b.greeting = "welcome to the target\r\n";
  b.dump.bytes = fake::build_prof_packet(3, 2);
  auto target = start(b);
  connect(*target);
  // A slow machine may greet after the connect's liveness probe; the capture's drain must still
  // find the greeting waiting.
  ASSERT_TRUE(target->wait_greeted(1));
  EXPECT_EQ(show(call("tcp_capture", capture_args(2000))), "ok:" + json_bytes(b.dump.bytes));
}

TEST_F(TcpCommands, SecondConnectIsRefusedAndTheFirstLinkKeepsWorking) {
  auto target = start();
  auto other = start();
  connect(*target);
  EXPECT_EQ(show(call("tcp_connect", endpoint_args(other->endpoint()))),
            "error:Disconnect the current TCP target before connecting");
  EXPECT_TRUE(call("tcp_target_command", command_args("prof-reset")).ok());
  EXPECT_EQ(target->commands(), std::vector<std::string>{"prof-reset"});
  EXPECT_TRUE(other->commands().empty());
}

TEST_F(TcpCommands, ArgumentChecksInTheirOrder) {
  // Not connected: the link check comes before the time-out check; the word check before both.
  EXPECT_EQ(show(call("tcp_capture", capture_args(50))), "error:TCP socket is not connected");
  EXPECT_EQ(show(call("tcp_target_command", command_args("prof-dump"))),
            "error:Unsupported target command");
  auto target = start();
  connect(*target);
  for (uint64_t bad : {0u, 99u, 10001u}) {
    EXPECT_EQ(show(call("tcp_capture", capture_args(bad))),
              "error:TCP capture timeout must be between 100 and 10000 ms");
  }
  EXPECT_EQ(show(call("tcp_target_command", command_args("PROF-STATUS"))),
            "error:Unsupported target command");
  // The link stayed open and nothing was sent.
  EXPECT_TRUE(call("tcp_target_command", command_args("prof-status")).ok());
  EXPECT_EQ(target->commands(), std::vector<std::string>{"prof-status"});
}

TEST_F(TcpCommands, ProgressExpectedIsNullUntilTheHeaderArrives) {
  Behaviour b;
  b.dump.bytes = fake::build_prof_packet(2, 1);  // 44 bytes
  b.dump.chunk = 10;
  b.dump.delay = 40ms;  // apart enough that a loaded machine's reader sees several reads
  auto target = start(b);
  connect(*target);
  testing::PendingCall capture = driver_.start("tcp_capture", capture_args(3000));
  ASSERT_TRUE(capture.get().ok());
  testing::expect_progress(capture.messages(), 44, 16, 2);
}

TEST_F(TcpCommands, StatusReplyEndsShortlyAfterItsLineFeed) {
  auto target = start();
  connect(*target);
  const auto start_time = std::chrono::steady_clock::now();
  const Answer got = call("tcp_target_command", command_args("prof-status"));
  const auto took = std::chrono::steady_clock::now() - start_time;
  EXPECT_EQ(show(got), "ok:" + json_bytes(text_bytes("profiler running records=3\n")));
  EXPECT_LT(took, 1000ms);  // not the 1500 ms deadline
}

// The silent target is in link_commands_test, shared with the serial link.
TEST_F(TcpCommands, SizeLimitKeepsTheLinkOpen) {
  Behaviour oversized;
  oversized.dump.bytes.assign(kMaxReplyBytes + 1, 'x');
  auto target = start(oversized);
  connect(*target);
  const Answer got = call("tcp_capture", capture_args(5000));
  EXPECT_EQ(show(got), "error:TCP capture exceeds 4 MiB");
  EXPECT_FALSE(page_sees_lost_target(got.error()));

  // Still connected: the surplus of the refused reply is drained before the next command.
  Behaviour defaults;
  target->set_behaviour(std::move(defaults));
  EXPECT_EQ(show(call("tcp_target_command", command_args("prof-status"))),
            "ok:" + json_bytes(text_bytes("profiler running records=3\n")));
}

TEST_F(TcpCommands, ReplyOfExactlyFourMebibytesIsAccepted) {
  Behaviour b;
  const Bytes packet = fake::build_prof_packet(5, 65535, true);
  ASSERT_EQ(packet.size(), 3'145'812u);
  b.dump.bytes = concat(Bytes(kMaxReplyBytes - packet.size(), '.'), packet);
  auto target = start(b);
  connect(*target);
  testing::PendingCall capture = driver_.start("tcp_capture", capture_args(5000));
  const Answer got = capture.get();
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ(*got, json_bytes(b.dump.bytes));
  EXPECT_EQ(capture.messages().back(), capture_progress_json(kMaxReplyBytes, kMaxReplyBytes));
}

struct LostCase {
  const char* name = "";
  Behaviour behaviour;
  // Runs between connect and the failing command.
  void (*between)(FakeTarget&) = nullptr;
  const char* command = "";
  std::string error;
  // Failure messages name the case instead of dumping its bytes.
  friend void PrintTo(const LostCase& c, std::ostream* os) { *os << c.name; }
};

class TcpLostTarget : public TcpCommands, public ::testing::WithParamInterface<LostCase> {};

// A lost target: the exact text, recognised as lost by the page, and the link is dropped.
TEST_P(TcpLostTarget, DropsTheLink) {
  auto target = start(GetParam().behaviour);
  connect(*target);
  if (GetParam().between) GetParam().between(*target);
  const std::string args = std::string(GetParam().command) == "tcp_capture"
                               ? capture_args(2000)
                               : command_args("prof-status");
  const Answer got = call(GetParam().command, args);
  EXPECT_EQ(show(got), "error:" + GetParam().error);
  EXPECT_TRUE(page_sees_lost_target(got.error()));
  EXPECT_EQ(show(call("tcp_target_command", command_args("prof-status"))),
            "error:TCP socket is not connected");
}

// The cases are built one by one in a function, not as temporaries of ::testing::Values: GCC 12's
// flow analysis at -O3 loses track of the aggregate temporaries' vectors on the exception path and
// warns (maybe-uninitialized) about their destruction.
std::vector<LostCase> lost_cases() {
  std::vector<LostCase> cases;
  // (A target closing during a capture is in link_commands_test, shared with the serial link.)
  // The target closed between two commands: the drain notices.
  LostCase& between = cases.emplace_back();
  between.name = "closed_between_commands";
  between.between = [](FakeTarget& t) {
    t.close_connection();
    std::this_thread::sleep_for(30ms);
  };
  between.command = "tcp_target_command";
  between.error = "TCP target closed connection";
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, TcpLostTarget, ::testing::ValuesIn(lost_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TcpCommands, WriteToAClosedPeerFailsWithBrokenPipeInsteadOfASignal) {
  // A bare listener that accepts and stays silent, so the drain finds nothing and no end of
  // stream; then our side of the link is shut for writing, as after the peer went away.
  testing::LoopbackListener listener;
  ASSERT_EQ(show(call("tcp_connect", endpoint_args(listener.endpoint()))), kNull);
  const int accepted = listener.accept();
  {
    auto held = state_.link->lock();
    ASSERT_TRUE(held && **held);
    shutdown((**held)->fd(), SHUT_WR);
  }
  const Answer got = call("tcp_capture", capture_args(500));
  EXPECT_EQ(show(got), "error:Cannot send prof-dump: Broken pipe (os error 32)");
  EXPECT_TRUE(page_sees_lost_target(got.error()));
  EXPECT_EQ(show(call("tcp_capture", capture_args(500))), "error:TCP socket is not connected");
  close(accepted);
}

}  // namespace
}  // namespace celqor
