/*
 * Tests the JSON-RPC client over real local sockets: a LoopbackPeer plays the target while the
 * test thread calls send_tcp_rpc and checks the answer or error text. Parameterised suites cover
 * replies, request lines and address literals; single tests cover refused connections, time-outs,
 * the size limit and the target_rpc_call command. Where a peer is used it is built first, because
 * the call needs its port.
 */
#include "rpc/json_rpc.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "base/command.h"
#include "rpc/rpc_commands.h"
#include "testing/loopback.h"
#include "testing/test_platform.h"

namespace celqor {
namespace {

using namespace std::chrono_literals;

// A one-connection TCP peer on 127.0.0.1: accepts, reads the request line, then runs `behave` with
// the connected socket and closes it.
class LoopbackPeer {
 public:
  explicit LoopbackPeer(std::function<void(int fd)> behave)
      : server_(
            [this, behave = std::move(behave)](int fd) {
              // Must come before behave: once a reply is out, the caller may return and look at
              // request().
              request_ = testing::read_line(fd);
              behave(fd);
            },
            1) {}
  uint16_t port() const { return server_.port(); }
  // The request line as received (only valid after the call returned).
  const std::string& request() const { return request_; }

  static void send_text(int fd, std::string_view text) { testing::send_text(fd, text); }

 private:
  // Declared before server_, so it exists before the server's callback can write to it and is
  // destroyed after the server.
  std::string request_;
  testing::LoopbackServer server_;
};

// Shortens only the read deadline; connecting and writing keep their defaults. A peer that should
// time out must therefore hold the socket open for longer than 300 ms.
RpcLimits fast_limits() {
  RpcLimits limits;
  limits.read_deadline = 300ms;
  return limits;
}

struct AnswerCase {
  const char* name;
  std::string reply;  // what the peer writes before closing
  bool ok;
  std::string expected;  // result JSON or error text
};

class AnswerTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(AnswerTest, Interprets) {
  const AnswerCase& c = GetParam();
  LoopbackPeer peer([&](int fd) { LoopbackPeer::send_text(fd, c.reply); });
  auto answer = send_tcp_rpc("127.0.0.1", peer.port(), "status", std::nullopt, fast_limits());
  ASSERT_EQ(answer.ok(), c.ok) << (answer.ok() ? *answer : answer.error());
  EXPECT_EQ(answer.ok() ? *answer : answer.error(), c.expected);
}

// Raw literals cannot hold an escape, so the line feed follows as a separate literal that is
// joined on. The cases fix that whitespace and a carriage return around the JSON are dropped, that
// a close can end the line in place of a line feed, and that an error member fails the call even
// beside a result.
INSTANTIATE_TEST_SUITE_P(
    Replies, AnswerTest,
    ::testing::Values(
        AnswerCase{"ResultNumber",
                   R"({"jsonrpc":"2.0","id":1,"result":42})"
                   "\n",
                   true, "42"},
        AnswerCase{"ResultObjectCompacted", "  {\"result\": {\"a\": [1, 2]}}\r\n", true,
                   R"({"a":[1,2]})"},
        AnswerCase{"NeitherResultNorError",
                   R"({"jsonrpc":"2.0","id":1})"
                   "\n",
                   true, "null"},
        AnswerCase{"NotAnObject", "[1,2]\n", true, "null"},
        AnswerCase{"NoLineFeedBeforeClose", R"({"result":"x"})", true, R"("x")"},
        AnswerCase{"OnlyFirstLineRead", "{\"result\":1}\n{\"result\":2}\n", true, "1"},
        AnswerCase{"ErrorObject",
                   R"({"error":{"code":-32601,"message":"no such method"}})"
                   "\n",
                   false, R"(Target RPC error: {"code":-32601,"message":"no such method"})"},
        AnswerCase{"ErrorNullStillFails",
                   R"({"result":1,"error":null})"
                   "\n",
                   false, "Target RPC error: null"},
        AnswerCase{"ErrorTextKeepsQuotes",
                   R"({"error":"busy"})"
                   "\n",
                   false, R"(Target RPC error: "busy")"},
        // 0xFF can never start a UTF-8 sequence.
        AnswerCase{"NotUtf8", "{\"result\":\"\xff\"}\n", false,
                   "Socket read error: stream did not contain valid UTF-8"}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty reply reaches the parser as an empty line, because closing without data is no read
// error. The third reply is cut at its line feed with the value missing, and the last has text
// after a complete object.
TEST(SendTcpRpc, EmptyOrBrokenAnswerIsInvalidJson) {
  for (std::string reply : {"", "\n", "{\"result\":\n", "{} x\n"}) {
    LoopbackPeer peer([&](int fd) { LoopbackPeer::send_text(fd, reply); });
    auto answer = send_tcp_rpc("127.0.0.1", peer.port(), "m", std::nullopt, fast_limits());
    ASSERT_FALSE(answer.ok()) << reply;
    EXPECT_EQ(answer.error().rfind("Invalid JSON-RPC response: ", 0), 0u) << answer.error();
  }
}

struct RequestCase {
  const char* name;
  std::optional<std::string> params;
  std::string line;
};

class RequestTest : public ::testing::TestWithParam<RequestCase> {};

// A null result is still a success, with the text "null", so the call returns normally and the
// line the peer received can be compared.
TEST_P(RequestTest, LineOnTheWire) {
  LoopbackPeer peer([](int fd) { LoopbackPeer::send_text(fd, "{\"result\":null}\n"); });
  auto answer = send_tcp_rpc("127.0.0.1", peer.port(), "status", GetParam().params, fast_limits());
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(peer.request(), GetParam().line);
}

// The lines are compared byte for byte, so these cases fix the order of the members too.
INSTANTIATE_TEST_SUITE_P(
    Params, RequestTest,
    ::testing::Values(
        RequestCase{"Absent", std::nullopt,
                    "{\"id\":1,\"jsonrpc\":\"2.0\",\"method\":\"status\",\"params\":{}}\n"},
        RequestCase{"Null", "null",
                    "{\"id\":1,\"jsonrpc\":\"2.0\",\"method\":\"status\",\"params\":{}}\n"},
        RequestCase{"List", "[1,2]",
                    "{\"id\":1,\"jsonrpc\":\"2.0\",\"method\":\"status\",\"params\":[1,2]}\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SendTcpRpc, MethodIsEscapedAsJson) {
  // An unescaped line feed in the method would split the request in two for a peer that reads by
  // line.
  EXPECT_EQ(build_rpc_request("a\"b\n", std::nullopt),
            "{\"id\":1,\"jsonrpc\":\"2.0\",\"method\":\"a\\\"b\\n\",\"params\":{}}\n");
}

struct AddressCase {
  const char* name;
  std::string host;
  bool literal;
};

class AddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AddressTest, OnlyLiteralsParse) {
  const std::string text = GetParam().host + ":4000";
  EXPECT_EQ(parse_socket_address(text).ok(), GetParam().literal) << text;
  // Only the refused hosts are passed on to send_tcp_rpc: they fail before a socket is opened, so
  // nothing needs to listen on port 4000.
  if (!GetParam().literal) {
    auto answer = send_tcp_rpc(GetParam().host, 4000, "m", std::nullopt);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(),
              "Invalid socket address '" + text + "': invalid socket address syntax");
  }
}

// The strings with a NUL byte are built with an explicit length, 10 and 6, since the constructor
// would otherwise stop at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Hosts, AddressTest,
    ::testing::Values(AddressCase{"Ipv4", "127.0.0.1", true},
                      AddressCase{"Ipv6Bracketed", "[::1]", true},
                      AddressCase{"NameNotResolved", "localhost", false},
                      AddressCase{"Ipv6WithoutBrackets", "::1", false},
                      AddressCase{"Empty", "", false},
                      AddressCase{"LeadingZeroOctet", "127.0.0.01", false},
                      AddressCase{"ShortIpv4", "127.1", false},
                      // A NUL byte ends nothing: the text is no literal.
                      AddressCase{"NulAfterIpv4", std::string("127.0.0.1\0", 10), false},
                      AddressCase{"NulInsideIpv6", std::string("[::1\0]", 6), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SendTcpRpc, RefusedConnection) {
  const uint16_t port = testing::unused_loopback_port();
  auto answer = send_tcp_rpc("127.0.0.1", port, "m", std::nullopt);
  ASSERT_FALSE(answer.ok());
  // The wording and the number 111 are those of Linux for ECONNREFUSED.
  EXPECT_EQ(answer.error(), "TCP connection failed to 127.0.0.1:" + std::to_string(port) +
                                ": Connection refused (os error 111)");
}

// Peers that would hold the caller: silent, trickling, or sending an endless line.
TEST(SendTcpRpc, SilentPeerTimesOut) {
  // Sleeping 600 ms, twice the read deadline, keeps the socket open past it. An earlier close
  // would give an empty line and the invalid JSON error instead.
  LoopbackPeer peer([](int) { std::this_thread::sleep_for(600ms); });
  auto answer = send_tcp_rpc("127.0.0.1", peer.port(), "m", std::nullopt, fast_limits());
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "Socket read error: Resource temporarily unavailable (os error 11)");
}

TEST(SendTcpRpc, TricklingPeerHitsTheOverallDeadline) {
  // One byte every 40 ms would reset a per-read time-out forever; the line deadline still ends it.
  LoopbackPeer peer([](int fd) {
    for (int i = 0; i < 20; ++i) {
      LoopbackPeer::send_text(fd, " ");
      std::this_thread::sleep_for(40ms);
    }
  });
  const auto start = std::chrono::steady_clock::now();
  auto answer = send_tcp_rpc("127.0.0.1", peer.port(), "m", std::nullopt, fast_limits());
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "Socket read error: Resource temporarily unavailable (os error 11)");
  // Below the 800 ms or so that the peer spends sending (20 times 40 ms) and well above the 300 ms
  // deadline, so it shows that the call did not wait for the peer to finish.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 700ms);
}

TEST(SendTcpRpc, EndlessLineIsCutAtTheLimit) {
  LoopbackPeer peer([](int fd) {
    const std::string block(64 * 1024, ' ');
    for (int i = 0; i < 20; ++i) LoopbackPeer::send_text(fd, block);
  });
  RpcLimits limits = fast_limits();
  // Raised so that the size limit ends the read and not the clock. The peer offers 20 blocks of
  // 65536 bytes, 1310720 in all, against a limit of 262144.
  limits.read_deadline = 5s;
  limits.max_line_bytes = 256 * 1024;
  auto answer = send_tcp_rpc("127.0.0.1", peer.port(), "m", std::nullopt, limits);
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(),
            "Socket read error: answer line exceeds 262144 bytes without a line feed");
}

// Runs the registered handler itself: the JSON arguments must reach the wire as method and params,
// and the result must come back as bare JSON text.
TEST(TargetRpcCall, CommandPassesArgumentsThrough) {
  CommandTable table;
  register_rpc_commands(table);
  LoopbackPeer peer([](int fd) { LoopbackPeer::send_text(fd, "{\"result\":[true]}\n"); });
  const Request request =
      Request::json(R"({"host":"127.0.0.1","port":)" + std::to_string(peer.port()) +
                    R"(,"method":"ping","params":{"n":1}})");
  TestPlatform platform;
  CallContext context{"target_rpc_call", request, platform};
  auto answer = table.find("target_rpc_call")->handler(context);
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(*answer, "[true]");
  EXPECT_EQ(peer.request(),
            "{\"id\":1,\"jsonrpc\":\"2.0\",\"method\":\"ping\",\"params\":{\"n\":1}}\n");
}

}  // namespace
}  // namespace celqor
