/*
 * Pins down how an endpoint text is split and which exchange failures count as a lost connection;
 * no test here connects to anything. Every endpoint row, parsed or refused, is flattened into one
 * string, so a single table and a single comparison cover values and error texts alike. The
 * failure rows matter because is_fatal_socket_error is given nothing but the text: rewording a
 * message in the link can change whether the link is dropped.
 */
#include "tcp/tcp_link.h"

#include <gtest/gtest.h>

#include <ostream>

namespace celqor {
namespace {

// The name also becomes the suffix of the generated test's name, so it must be unique in the table
// and hold just letters, digits and underscores.
struct EndpointCase {
  const char* name;
  const char* endpoint;
  // "host|port|address" on success, else the error text.
  const char* expected;
  // Failure messages name the case instead of dumping its bytes.
  friend void PrintTo(const EndpointCase& c, std::ostream* os) { *os << c.name; }
};

class ParseEndpoint : public ::testing::TestWithParam<EndpointCase> {};

TEST_P(ParseEndpoint, SplitsOrRefuses) {
  const Result<TcpEndpoint> got = parse_tcp_endpoint(GetParam().endpoint);
  // The port is printed from the parsed number while the address keeps its spelling: "host:0080"
  // is shown as "host|80|host:0080". A refusal yields its error text, so a row that expected
  // success fails with the reason visible.
  const std::string shown =
      got ? got->host + "|" + std::to_string(got->port) + "|" + got->address : got.error();
  EXPECT_EQ(shown, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Endpoints, ParseEndpoint,
    ::testing::Values(
        EndpointCase{"prefix_lower", "tcp://127.0.0.1:4567", "127.0.0.1|4567|127.0.0.1:4567"},
        EndpointCase{"prefix_upper_blanks", "  TCP://  localhost : 80 ",
                     "localhost|80|localhost : 80"},
        EndpointCase{"blanks_around_parts", " 127.0.0.1 : 4567 ",
                     "127.0.0.1|4567|127.0.0.1 : 4567"},
        // Only "tcp://" and "TCP://" are prefixes; a mixed case one stays part of the host.
        EndpointCase{"prefix_mixed_case_kept", "Tcp://127.0.0.1:4567",
                     "Tcp://127.0.0.1|4567|Tcp://127.0.0.1:4567"},
        EndpointCase{"plus_port", "host:+80", "host|80|host:+80"},
        EndpointCase{"leading_zero_port", "host:0080", "host|80|host:0080"},
        EndpointCase{"max_port", "host:65535", "host|65535|host:65535"},
        // The last ':' splits, so an unbracketed IPv6 literal works; brackets stay in the host.
        EndpointCase{"ipv6_unbracketed", "::1:4567", "::1|4567|::1:4567"},
        EndpointCase{"ipv6_bracketed", "[::1]:4567", "[::1]|4567|[::1]:4567"},
        EndpointCase{"empty", "", "A TCP endpoint (host:port) is required"},
        EndpointCase{"blank", " \t ", "A TCP endpoint (host:port) is required"},
        EndpointCase{"no_colon", " 127.0.0.1 ",
                     "Invalid TCP endpoint '127.0.0.1': expected host:port"},
        // Exactly the prefix: nothing is left to split.
        EndpointCase{"prefix_only", "tcp://", "Invalid TCP endpoint 'tcp://': expected host:port"},
        EndpointCase{"empty_host", ":4567", "Invalid TCP endpoint ':4567': host is empty"},
        // The host is tested before the port.
        EndpointCase{"empty_host_bad_port", "tcp:// :x",
                     "Invalid TCP endpoint 'tcp:// :x': host is empty"},
        EndpointCase{"empty_port", "host:", "Invalid TCP port '' in 'host:'"},
        EndpointCase{"port_too_large", "host:70000", "Invalid TCP port '70000' in 'host:70000'"},
        EndpointCase{"port_negative", "host:-1", "Invalid TCP port '-1' in 'host:-1'"},
        EndpointCase{"port_plus_alone", "host:+", "Invalid TCP port '+' in 'host:+'"},
        EndpointCase{"port_inner_blank", "host:8 0", "Invalid TCP port '8 0' in 'host:8 0'"},
        EndpointCase{"port_hex", "host:0x50", "Invalid TCP port '0x50' in 'host:0x50'"},
        EndpointCase{"port_zero", "host:0", "TCP port must be between 1 and 65535"},
        EndpointCase{"port_zero_plus", "host:+000", "TCP port must be between 1 and 65535"}),
    [](const auto& info) { return std::string(info.param.name); });

// The label is built from the number, so the plus sign, the zeros and the blanks of " +004567 "
// leave no trace in it.
TEST(ParseEndpoint, LabelHasPlainPortNumber) {
  const Result<TcpEndpoint> got = parse_tcp_endpoint("tcp:// localhost : +004567 ");
  // Stops the test on a refusal, because label() below needs a parsed value.
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ(got->label(), "localhost:4567");
}

// The rows cover the matching as well as the texts: words after the closed message do not hide it,
// and an upper-case send failure still counts.
TEST(FatalSocketError, DropsTheLinkOnlyWhenTheConnectionIsGone) {
  struct Case {
    const char* text;
    bool fatal;
  };
  for (const Case& c : {
           Case{"TCP target closed connection", true},
           Case{"TCP target closed connection during capture", true},
           Case{"Cannot clear TCP input: Bad file descriptor (os error 9)", true},
           Case{"Cannot send prof-dump: Broken pipe (os error 32)", true},
           Case{"TCP capture read failed: Connection reset by peer (os error 104)", true},
           Case{"CANNOT SEND PROF-RESET: x", true},
           Case{"TCP capture timeout must be between 100 and 10000 ms", false},
           Case{"TCP capture exceeds 4 MiB", false},
           Case{"No telemetry response received from TCP target", false},
           // "cannot send" without the following blank is not the send failure.
           Case{"cannot sendprof", false},
       }) {
    // The loop goes on after a mismatch, so the text is printed to tell which row failed.
    EXPECT_EQ(is_fatal_socket_error(c.text), c.fatal) << c.text;
  }
}

}  // namespace
}  // namespace celqor
