/*
 * Performs one JSON-RPC call per TCP connection on a non-blocking socket. send_tcp_rpc turns host
 * and port into a socket address, connects, writes the line made by build_rpc_request, collects
 * the reply with read_line and hands it to interpret_rpc_answer, stopping at the first step that
 * fails. Failures travel as text, and the connection steps put their stage in front of it. The
 * functions share no mutable state; the limits passed in bound the waits and the reply's size.
 */
#include "rpc/json_rpc.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <simdjson.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/ascii.h"
#include "base/file_io.h"
#include "base/json_writer.h"
#include "base/os_error.h"
#include "base/socket_io.h"
#include "base/unique_fd.h"
#include "base/utf8.h"

namespace celqor {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kAddressSyntax = "invalid socket address syntax";
// The port of an address literal: at most five digits, no sign.
constexpr PortSyntax kPortSyntax{.max_digits = 5};

// Rounds down to whole milliseconds and never goes below 0, because poll takes a negative timeout
// as a wait without end. With 0.4 ms left it gives 0, so poll only checks and returns.
int millis_until(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() <= 0 ? 0 : static_cast<int>(left.count());
}

// Reads up to and including the first line feed, or to the end of the stream.
Result<std::string> read_line(int fd, const RpcLimits& limits) {
  const auto deadline = Clock::now() + limits.read_deadline;
  std::string line;
  char buffer[8192];
  for (;;) {
    pollfd entry{fd, POLLIN, 0};
    const int ready = ::poll(&entry, 1, millis_until(deadline));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return make_error(last_os_error_text());
    }
    // The whole line must arrive before the deadline: a read that would wait past it is a time-out.
    if (ready == 0) return make_error(os_error_text(EAGAIN));
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got < 0) {
      // Readiness from poll is no promise of data: the non-blocking recv may still find none, and
      // the loop then polls again with the time left.
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return make_error(last_os_error_text());
    }
    // The peer closed: what came so far counts as the line, even without a line feed, and may be
    // empty.
    if (got == 0) break;
    const std::string_view chunk(buffer, static_cast<size_t>(got));
    const size_t feed = chunk.find('\n');
    const size_t take = feed == std::string_view::npos ? chunk.size() : feed + 1;
    // Checked before the append, so the line never grows past the limit; a line of exactly
    // max_line_bytes still passes.
    if (line.size() + take > limits.max_line_bytes) {
      return make_error("answer line exceeds " + std::to_string(limits.max_line_bytes) +
                        " bytes without a line feed");
    }
    line.append(chunk.substr(0, take));
    if (feed != std::string_view::npos) break;
  }
  // Only the joined line can be checked, since a read may end in the middle of a multi-byte
  // character.
  if (!is_valid_utf8(line)) return make_error("stream did not contain valid UTF-8");
  return line;
}

}  // namespace

Result<SocketAddress> parse_socket_address(std::string_view text) {
  SocketAddress address;
  // The system's parser reads up to a NUL byte; a text holding one is no address literal at all.
  if (text.find('\0') != std::string_view::npos) return make_error(std::string(kAddressSyntax));
  // For "[::1]:4000" close is 4, so the host is "::1" and the port text starts at index 6.
  if (!text.empty() && text.front() == '[') {
    const size_t close = text.find("]:");
    if (close == std::string_view::npos) return make_error(std::string(kAddressSyntax));
    const std::string host(text.substr(1, close - 1));
    const auto port = parse_port_number(text.substr(close + 2), kPortSyntax);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address.storage);
    if (!port || ::inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) != 1) {
      return make_error(std::string(kAddressSyntax));
    }
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(*port);
    address.length = sizeof(sockaddr_in6);
    return address;
  }
  // The last colon splits host from port: an IPv6 address without brackets, "::1:4000", leaves
  // "::1" as the host, which inet_pton refuses as IPv4.
  const size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return make_error(std::string(kAddressSyntax));
  const std::string host(text.substr(0, colon));
  const auto port = parse_port_number(text.substr(colon + 1), kPortSyntax);
  auto* v4 = reinterpret_cast<sockaddr_in*>(&address.storage);
  if (!port || ::inet_pton(AF_INET, host.c_str(), &v4->sin_addr) != 1) {
    return make_error(std::string(kAddressSyntax));
  }
  v4->sin_family = AF_INET;
  v4->sin_port = htons(*port);
  address.length = sizeof(sockaddr_in);
  return address;
}

std::string build_rpc_request(std::string_view method,
                              const std::optional<std::string>& params_json) {
  const bool absent = !params_json || trim_ascii(*params_json) == "null";
  JsonWriter request;
  request.begin_object();
  request.key("id").uint(1);
  request.key("jsonrpc").string("2.0");
  request.key("method").string(method);
  // raw copies the params unescaped, so a line feed inside them would end the request line early,
  // while string escapes the method.
  request.key("params").raw(absent ? std::string_view("{}") : std::string_view(*params_json));
  request.end_object();
  std::string line = std::move(request).take();
  line.push_back('\n');
  return line;
}

Result<std::string> interpret_rpc_answer(std::string_view line) {
  const std::string_view text = trim_ascii(line);
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  if (auto error = parser.parse(simdjson::padded_string(text)).get(root)) {
    return make_error(std::string("Invalid JSON-RPC response: ") + simdjson::error_message(error));
  }
  simdjson::dom::object object;
  // Valid JSON that is no object, such as [1,2], counts as an answer without a result, not as a
  // failure.
  if (root.get(object)) return std::string("null");
  // A repeated member counts with its last occurrence.
  std::optional<simdjson::dom::element> error_member;
  std::optional<simdjson::dom::element> result_member;
  for (auto field : object) {
    if (field.key == "error") error_member = field.value;
    if (field.key == "result") result_member = field.value;
  }
  // Tested first, so an error member wins over a result, even when its value is null.
  if (error_member) return make_error("Target RPC error: " + simdjson::minify(*error_member));
  if (result_member) return simdjson::minify(*result_member);
  return std::string("null");
}

Result<std::string> send_tcp_rpc(std::string_view host, uint16_t port, std::string_view method,
                                 const std::optional<std::string>& params_json,
                                 const RpcLimits& limits) {
  const std::string address_text = std::string(host) + ":" + std::to_string(port);
  auto address = parse_socket_address(address_text);
  if (!address) {
    return make_error("Invalid socket address '" + address_text + "': " + address.error());
  }

  // Non-blocking mode keeps recv from waiting past the deadline that poll watches; the family, set
  // by parse_socket_address, selects IPv4 or IPv6.
  UniqueFd socket(
      ::socket(address->storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (socket.get() < 0) {
    return make_error("TCP connection failed to " + address_text + ": " + last_os_error_text());
  }
  if (auto connected =
          connect_with_timeout(socket.get(), reinterpret_cast<const sockaddr*>(&address->storage),
                               address->length, limits.connect_timeout, "connection timed out");
      !connected) {
    return make_error("TCP connection failed to " + address_text + ": " + connected.error());
  }

  // write_all yields a value on failure, the reverse of the Result checks around it.
  if (auto failed = write_all(socket.get(), build_rpc_request(method, params_json),
                              {.socket = true, .wait_for_room = limits.write_timeout})) {
    return make_error("Socket write error: " + failed->text());
  }
  // The read deadline starts only now, so time spent connecting and writing does not shorten it.
  auto line = read_line(socket.get(), limits);
  if (!line) return make_error("Socket read error: " + line.error());
  return interpret_rpc_answer(*line);
}

}  // namespace celqor
