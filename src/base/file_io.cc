#include "base/file_io.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/os_error.h"

namespace celqor {

Result<size_t> read_some(int fd, uint8_t* into, size_t room) {
  for (;;) {
    const ssize_t got = ::read(fd, into, room);
    if (got >= 0) return static_cast<size_t>(got);
    if (errno != EINTR) return make_error(last_os_error_text());
  }
}

Result<std::string> read_to_end(int fd, size_t limit) {
  std::string text;
  // A regular file's bytes go into one allocation of its size (within the limit): growing by
  // doubling would copy them again and touch about twice as much fresh memory. A file that grows
  // meanwhile is still read to its end.
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    const auto size = static_cast<uint64_t>(info.st_size);
    text.reserve(static_cast<size_t>(size < limit ? size : limit) + 1);
  }
  uint8_t buffer[1 << 16];
  for (;;) {
    // One byte past the limit is enough to know the file is too large.
    const size_t left = limit - text.size();
    const size_t want = left < sizeof buffer ? left + 1 : sizeof buffer;
    auto got = read_some(fd, buffer, want);
    if (!got) return std::move(got).take_error();
    if (*got == 0) return text;
    text.append(reinterpret_cast<const char*>(buffer), *got);
    if (text.size() > limit) return make_error("more than " + std::to_string(limit) + " bytes");
  }
}

std::string WriteFailure::text() const {
  return error == 0 ? "failed to write whole buffer" : os_error_text(error);
}

std::optional<WriteFailure> write_all(int fd, std::span<const uint8_t> bytes,
                                      const WriteMode& mode) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + mode.wait_for_room;
  while (!bytes.empty()) {
    const ssize_t written = mode.socket ? ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL)
                                        : ::write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes = bytes.subspan(static_cast<size_t>(written));
      continue;
    }
    if (written == 0) return WriteFailure{0};
    if (errno == EINTR) continue;
    if ((errno != EAGAIN && errno != EWOULDBLOCK) || mode.wait_for_room.count() <= 0) {
      return WriteFailure{errno};
    }
    // No room: wait until there is some (then write again), or until the deadline.
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return WriteFailure{EAGAIN};
      pollfd entry{fd, POLLOUT, 0};
      const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
      if (ready > 0) break;
      if (ready < 0 && errno != EINTR) return WriteFailure{errno};
    }
  }
  return std::nullopt;
}

std::optional<ReplaceFailure> replace_file(const std::filesystem::path& target,
                                           const std::filesystem::path& temp,
                                           std::string_view bytes, mode_t create_mode,
                                           std::optional<mode_t> final_mode) {
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, create_mode);
  if (fd < 0) return ReplaceFailure{ReplaceFailure::Stage::kCreate, errno};
  int error = 0;
  if (auto failed = write_all(fd, bytes)) error = failed->error != 0 ? failed->error : EIO;
  if (error == 0 && final_mode && ::fchmod(fd, *final_mode) != 0) error = errno;
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temp.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temp.c_str());
    return ReplaceFailure{ReplaceFailure::Stage::kWrite, error};
  }
  // Make the rename itself durable; the new content is in place either way.
  const std::filesystem::path parent = target.parent_path();
  const int dir = ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return std::nullopt;
}

}  // namespace celqor
