/*
 * Starts a connect, then polls for writability until the socket reports its outcome or a fixed
 * deadline passes. Interrupted waits resume with only the time that remains.
 */
#include "base/socket_io.h"

#include <poll.h>

#include <cerrno>
#include <string>

#include "base/os_error.h"

namespace celqor {

Status connect_with_timeout(int fd, const sockaddr* address, socklen_t length,
                            std::chrono::milliseconds timeout, std::string_view timeout_text) {
  using Clock = std::chrono::steady_clock;
  if (::connect(fd, address, length) == 0) return {};
  // A signal does not stop a non-blocking connect: it goes on as if in progress.
  if (errno != EINPROGRESS && errno != EINTR) return make_error(last_os_error_text());
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return make_error(std::string(timeout_text));
    pollfd entry{fd, POLLOUT, 0};
    // The remaining time was rounded down to whole milliseconds; adding one keeps poll from waking
    // just before the deadline.
    const int ready = ::poll(&entry, 1, static_cast<int>(left.count()) + 1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return make_error(last_os_error_text());
    }
    if (ready == 0) continue;  // the deadline check above ends the wait
    // Writability only says that the attempt has ended; SO_ERROR tells whether it succeeded (0) or
    // why it failed.
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
      return make_error(last_os_error_text());
    }
    if (error != 0) return make_error(os_error_text(error));
    return {};
  }
}

}  // namespace celqor
