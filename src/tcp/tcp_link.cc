/*
 * Opens a TCP connection to a host:port endpoint and runs one command and its reply at a time over
 * it. connect_stream parses, resolves, connects and probes, then hands back a blocking stream with
 * short read time-outs. exchange_stream needs such a stream: it empties old input first, then lets
 * run_exchange do the sending and reading through the stream. Failures travel as plain text, and
 * is_fatal_socket_error decides from that text alone whether the link is lost, so the wording of
 * messages is part of the behaviour.
 */
#include "tcp/tcp_link.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "base/ascii.h"
#include "base/file_io.h"
#include "base/os_error.h"
#include "base/socket_io.h"

namespace celqor {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kConnectTimeout = 1500ms;
// A silent peer ends the probe after one 40 ms read. The 60 ms window matters for a peer that
// keeps sending: no new read starts once it has passed.
constexpr auto kProbeWindow = 60ms;
constexpr auto kProbeReadTimeout = 40ms;
// Not a failure limit: a read that waits this long returns kRetry, which gives control back to the
// caller.
constexpr auto kReadTimeout = 50ms;
constexpr auto kWriteTimeout = 1500ms;
constexpr size_t kScratchBytes = 4096;

// The closed and read-failed texts contain phrases that is_fatal_socket_error looks for, so they
// drop the link. The limit and no-response texts match none of them and leave it open.
constexpr LinkTexts kTcpTexts{
    .closed_during_capture = "TCP target closed connection during capture",
    .exceeds_limit = "TCP capture exceeds 4 MiB",
    .read_failed = "TCP capture read failed: ",
    .no_response = "No telemetry response received from TCP target",
    .text_ends_at_line_feed = true,
};

Status set_timeout(int fd, int option, std::chrono::milliseconds timeout) {
  timeval tv{};
  // The time is split into whole seconds and microseconds: 1500 ms becomes 1 s and 500000 us. A
  // zero time would mean waiting without limit.
  tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  if (setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv) != 0) {
    return make_error(last_os_error_text());
  }
  return {};
}

Status set_nonblocking(int fd, bool on) {
  // The current flags are read first so that only O_NONBLOCK changes, and the second call is
  // skipped when the mode is already right.
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return make_error(last_os_error_text());
  const int wanted = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  if (wanted != flags && fcntl(fd, F_SETFL, wanted) != 0) return make_error(last_os_error_text());
  return {};
}

// The first IPv4 address of the answer, else its first address of any family.
const addrinfo* pick_address(const addrinfo* list) {
  for (const addrinfo* a = list; a; a = a->ai_next) {
    if (a->ai_family == AF_INET) return a;
  }
  // An empty list gives null here, which connect_stream reports as an error.
  return list;
}

// Connects `fd` to `address`, waiting at most kConnectTimeout. Leaves the socket in blocking mode.
Status connect_blocking_with_timeout(int fd, const sockaddr* address, socklen_t length) {
  if (Status s = set_nonblocking(fd, true); !s) return s;
  if (Status s =
          connect_with_timeout(fd, address, length, kConnectTimeout, os_error_text(ETIMEDOUT));
      !s) {
    // The socket stays non-blocking on this path; the caller's TcpStream closes it.
    return s;
  }
  // The receive and send time-outs set later only make calls wait on a blocking socket.
  return set_nonblocking(fd, false);
}

}  // namespace

Result<TcpEndpoint> parse_tcp_endpoint(std::string_view endpoint) {
  TcpEndpoint out;
  const std::string_view e = trim_ascii(endpoint);
  if (e.empty()) return make_error("A TCP endpoint (host:port) is required");
  out.text = std::string(e);
  std::string_view a = e;
  if (a.size() >= 6 && (a.substr(0, 6) == "tcp://" || a.substr(0, 6) == "TCP://")) {
    a = trim_ascii(a.substr(6));
  }
  out.address = std::string(a);
  // The last colon separates the port, so "[::1]:4567" splits into host "[::1]", brackets
  // included, and port 4567.
  const size_t colon = a.rfind(':');
  if (colon == std::string_view::npos) {
    return make_error("Invalid TCP endpoint '" + out.text + "': expected host:port");
  }
  const std::string_view host = trim_ascii(a.substr(0, colon));
  const std::string_view port_text = trim_ascii(a.substr(colon + 1));
  if (host.empty()) return make_error("Invalid TCP endpoint '" + out.text + "': host is empty");
  const std::optional<uint16_t> port = parse_port_number(port_text, {.plus_sign = true});
  if (!port) {
    return make_error("Invalid TCP port '" + std::string(port_text) + "' in '" + out.text + "'");
  }
  // Zero fits the 16-bit type and parses, so it needs its own refusal.
  if (*port == 0) return make_error("TCP port must be between 1 and 65535");
  out.host = std::string(host);
  out.port = *port;
  return out;
}

Status TcpStream::write_all(std::span<const uint8_t> bytes) {
  // A peer that has gone answers EPIPE instead of killing the process.
  if (auto failed = celqor::write_all(fd_.get(), bytes, {.socket = true})) {
    return make_error(failed->text());
  }
  return {};
}

// Turns one recv into the four outcomes of LinkIo. The buffer must not be empty, because a
// zero-length recv also returns 0 and would look like the end of the stream.
LinkIo::ReadResult TcpStream::read(std::span<uint8_t> buffer) {
  const ssize_t n = ::recv(fd_.get(), buffer.data(), buffer.size(), 0);
  if (n > 0) return {ReadResult::Kind::kData, static_cast<size_t>(n), {}};
  if (n == 0) return {ReadResult::Kind::kEnd, 0, {}};
  // Saved at once, before another call can overwrite errno.
  const int error = errno;
  // A time-out or an interrupting signal says nothing about the connection, so the caller may read
  // again.
  if (error == EAGAIN || error == EWOULDBLOCK || error == ETIMEDOUT || error == EINTR) {
    return {ReadResult::Kind::kRetry, 0, {}};
  }
  return {ReadResult::Kind::kError, 0, os_error_text(error)};
}

Result<TcpStream> connect_stream(std::string_view endpoint) {
  Result<TcpEndpoint> parsed = parse_tcp_endpoint(endpoint);
  if (!parsed) return std::move(parsed).take_error();
  const TcpEndpoint& ep = *parsed;

  // c_str() would end at the NUL, and a shorter name than the one given would be looked up.
  if (ep.host.find('\0') != std::string::npos) {
    return make_error("Cannot resolve '" + ep.address + "': host name contains a NUL byte");
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* list = nullptr;
  const std::string service = std::to_string(ep.port);
  const int rc = ::getaddrinfo(ep.host.c_str(), service.c_str(), &hints, &list);
  if (rc != 0) {
    // EAI_SYSTEM means the real cause is in errno; other codes have their own text.
    const std::string why = rc == EAI_SYSTEM ? last_os_error_text() : ::gai_strerror(rc);
    return make_error("Cannot resolve '" + ep.address + "': " + why);
  }
  // `chosen` points into this list, so the list has to live until the connect is done.
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owned(list, &::freeaddrinfo);
  const addrinfo* chosen = pick_address(list);
  if (!chosen) return make_error("No socket address resolved for '" + ep.address + "'");

  const std::string label = ep.label();
  const int fd = ::socket(chosen->ai_family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) return make_error("Cannot connect to " + label + ": " + last_os_error_text());
  TcpStream stream(fd);  // closes the socket on every failure below

  if (Status s = connect_blocking_with_timeout(fd, chosen->ai_addr, chosen->ai_addrlen); !s) {
    return make_error("Cannot connect to " + label + ": " + s.error());
  }
  // Small command words go out at once instead of waiting for earlier data to be acknowledged.
  const int one = 1;
  (void)setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // best effort
  if (Status s = set_timeout(fd, SO_RCVTIMEO, kProbeReadTimeout); !s) {
    return make_error("Cannot configure TCP read timeout: " + s.error());
  }
  if (Status s = set_timeout(fd, SO_SNDTIMEO, kWriteTimeout); !s) {
    return make_error("Cannot configure TCP write timeout: " + s.error());
  }

  // Liveness probe: a peer that accepts and closes at once is refused here. Greeting bytes are
  // discarded; the first read error (the 40 ms time-out included) counts as alive.
  const Clock::time_point probe_end = Clock::now() + kProbeWindow;
  std::array<uint8_t, kScratchBytes> scratch;
  while (Clock::now() < probe_end) {
    const ssize_t n = ::recv(fd, scratch.data(), scratch.size(), 0);
    if (n == 0) return make_error("TCP endpoint " + label + " closed the connection immediately");
    if (n < 0) break;
  }

  // Replaces the probe's shorter time-out for the exchanges that follow.
  if (Status s = set_timeout(fd, SO_RCVTIMEO, kReadTimeout); !s) {
    return make_error("Cannot configure TCP read timeout: " + s.error());
  }
  return stream;
}

// Discards what arrived since the last exchange, such as a late greeting or the surplus of a
// refused reply. Non-blocking mode lets it stop as soon as nothing is waiting: 5000 waiting bytes
// can take reads of 4096 and 904, then EAGAIN ends the loop.
Status drain_pending_input(TcpStream& stream) {
  const int fd = stream.fd();
  if (Status s = set_nonblocking(fd, true); !s) {
    return make_error("Cannot clear TCP input: " + s.error());
  }
  // Stays a success unless the loop finds the end of the stream or a real error. Failures leave by
  // break, not return, so that blocking mode is restored below.
  Status result;
  std::array<uint8_t, kScratchBytes> scratch;
  for (;;) {
    const ssize_t n = ::recv(fd, scratch.data(), scratch.size(), 0);
    if (n > 0) continue;
    if (n == 0) {
      result = make_error("TCP target closed connection");
      break;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      result = make_error("Cannot clear TCP input: " + last_os_error_text());
    }
    break;
  }
  (void)set_nonblocking(fd, false);  // a failure here is ignored; the next read reports trouble
  return result;
}

Result<std::vector<uint8_t>> exchange_stream(TcpStream& stream, std::string_view word,
                                             uint64_t timeout_ms, bool packet_mode,
                                             ProgressSink* progress) {
  // Checked before the socket is touched, so a refused time-out neither drains nor sends anything.
  if (!capture_timeout_in_range(timeout_ms)) {
    return make_error("TCP capture timeout must be between 100 and 10000 ms");
  }
  // Has to come before the command is sent; afterwards old bytes could not be told from the reply.
  if (Status s = drain_pending_input(stream); !s) return std::move(s).take_error();
  return run_exchange(stream, kTcpTexts, word, std::chrono::milliseconds(timeout_ms), packet_mode,
                      packet_mode ? progress : nullptr);
}

// "Cannot send prof-dump: Broken pipe (os error 32)" is fatal through "cannot send ", while "TCP
// capture exceeds 4 MiB" matches nothing and keeps the link.
bool is_fatal_socket_error(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // Phrases must be lower case, as the text has been lowered. Rewording a message in kTcpTexts or
  // drain_pending_input needs a matching change here, or a dead link would be kept.
  for (std::string_view phrase :
       {"closed connection", "cannot clear tcp input", "cannot send ", "tcp capture read failed"}) {
    if (lower.find(phrase) != std::string::npos) return true;
  }
  return false;
}

}  // namespace celqor
