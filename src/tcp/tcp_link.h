#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/platform.h"
#include "base/result.h"
#include "base/unique_fd.h"
#include "link/link_exchange.h"

namespace celqor {

// A TCP endpoint text taken apart. `text` is the whole endpoint trimmed (E); `address` is E without
// its "tcp://" / "TCP://" prefix, trimmed again (A); `label` is "host:port" with the port as a
// plain number, used in the connect messages.
struct TcpEndpoint {
  std::string text;
  std::string address;
  std::string host;
  uint16_t port = 0;
  std::string label() const { return host + ":" + std::to_string(port); }
};

// "host:port" with blanks allowed around the whole text, after the prefix and around host and port.
// The host is everything before the last ':', so an unbracketed IPv6 literal works (::1:4567). The
// port is decimal 1..65535 with an optional leading '+'.
Result<TcpEndpoint> parse_tcp_endpoint(std::string_view endpoint);

// An open, connected TCP stream socket in blocking mode with the link's read (50 ms) and write
// (1500 ms) time-outs. Closes the socket when destroyed. Writes never raise SIGPIPE.
class TcpStream final : public LinkIo {
 public:
  explicit TcpStream(int fd) : fd_(fd) {}

  Status write_all(std::span<const uint8_t> bytes) override;
  ReadResult read(std::span<uint8_t> buffer) override;
  int fd() const { return fd_.get(); }

 private:
  UniqueFd fd_;
};

// Resolves and connects (1500 ms time-out, first IPv4 address, else the first address), sets the
// socket options and runs the 60 ms liveness probe. Error texts name the endpoint.
Result<TcpStream> connect_stream(std::string_view endpoint);

// Reads and discards every byte already waiting on the socket, without blocking.
// "TCP target closed connection" when the peer has closed; "Cannot clear TCP input: {}" on failure.
Status drain_pending_input(TcpStream& stream);

// The exchange with the TCP texts: checks the time-out (100..10000 ms), drains stale input, then
// sends `word` and collects the reply. `progress` is used in packet mode only (may be null).
Result<std::vector<uint8_t>> exchange_stream(TcpStream& stream, std::string_view word,
                                             uint64_t timeout_ms, bool packet_mode,
                                             ProgressSink* progress);

// True when an exchange failure shows the connection is gone (the link is then dropped).
bool is_fatal_socket_error(std::string_view text);

}  // namespace celqor
