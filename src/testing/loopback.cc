#include "testing/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "base/file_io.h"

namespace celqor::testing {
namespace {

// Binds a new TCP socket to 127.0.0.1 at an ephemeral port; answers the socket and its port.
int bind_loopback(uint16_t& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "socket");
  // Zero-initialising leaves sin_port at 0, so bind picks a free port and getsockname has to read
  // back which one.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    const int error = errno;
    ::close(fd);
    throw std::system_error(error, std::generic_category(), "bind 127.0.0.1");
  }
  port = ntohs(address.sin_port);
  return fd;
}

}  // namespace

LoopbackListener::LoopbackListener(int backlog) {
  fd_ = bind_loopback(port_);
  if (::listen(fd_, backlog) != 0) {
    // The destructor doesn't run for a constructor that throws, so the socket is closed here,
    // after errno is saved.
    const int error = errno;
    ::close(fd_);
    throw std::system_error(error, std::generic_category(), "listen");
  }
}

LoopbackListener::~LoopbackListener() { ::close(fd_); }

std::string LoopbackListener::endpoint() const { return "127.0.0.1:" + std::to_string(port_); }

int LoopbackListener::accept() {
  while (true) {
    const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    // Only an interruption by a signal is retried; other failures end the server's loop.
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

void LoopbackListener::shut_down() { ::shutdown(fd_, SHUT_RDWR); }

LoopbackServer::LoopbackServer(Handler handler, size_t max_connections, int backlog)
    : listener_(backlog), handler_(std::move(handler)) {
  thread_ = std::thread([this, max_connections] {
    for (size_t served = 0; served < max_connections; ++served) {
      const int fd = listener_.accept();
      if (fd < 0) return;
      handler_(fd);
      ::close(fd);
    }
  });
}

LoopbackServer::~LoopbackServer() {
  // Must come before the join, which could otherwise wait forever on a thread blocked in accept.
  listener_.shut_down();
  thread_.join();
}

bool send_text(int fd, std::string_view text) { return !write_all(fd, text, {.socket = true}); }

std::string read_line(int fd) {
  std::string line;
  char c = 0;
  // Takes one byte per recv, so whatever follows the line feed stays queued for the next call.
  while (::recv(fd, &c, 1, 0) == 1) {
    line.push_back(c);
    if (c == '\n') break;
  }
  return line;
}

uint16_t unused_loopback_port() {
  uint16_t port = 0;
  ::close(bind_loopback(port));
  return port;
}

}  // namespace celqor::testing
