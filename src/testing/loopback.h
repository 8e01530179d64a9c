#pragma once

// Loopback TCP peers for tests and benchmarks: a bare listener on 127.0.0.1, and a server that
// runs a handler on each accepted connection on its own thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <thread>

namespace celqor::testing {

// A listening socket on 127.0.0.1 at an ephemeral port.
class LoopbackListener {
 public:
  explicit LoopbackListener(int backlog = 1);
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  uint16_t port() const { return port_; }
  // "127.0.0.1:<port>".
  std::string endpoint() const;
  // Waits for the next connection; -1 once shut_down() was called. The caller closes the socket.
  int accept();
  // Wakes a waiting accept() and refuses further connections.
  void shut_down();

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

// Serves up to `max_connections` connections one after another, each with `handler` on the
// server's thread; the server closes each socket once its handler returns. The destructor stops
// accepting and waits for a running handler.
class LoopbackServer {
 public:
  using Handler = std::function<void(int fd)>;

  explicit LoopbackServer(Handler handler,
                          size_t max_connections = std::numeric_limits<size_t>::max(),
                          int backlog = 8);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  uint16_t port() const { return listener_.port(); }
  std::string endpoint() const { return listener_.endpoint(); }

 private:
  LoopbackListener listener_;
  Handler handler_;
  std::thread thread_;
};

// Writes all of `text` to a connected socket, without SIGPIPE; false when the peer is gone.
bool send_text(int fd, std::string_view text);
// Reads one line (up to and including its line feed, or to the end of the stream).
std::string read_line(int fd);
// A loopback port with nothing listening on it (free a moment ago).
uint16_t unused_loopback_port();

}  // namespace celqor::testing
