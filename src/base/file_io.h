#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace celqor {

// Reads at most `room` bytes from `fd` into `into`, retrying after signals. Answers the number
// read (0 at the end of the file) or the OS error text.
Result<size_t> read_some(int fd, uint8_t* into, size_t room);

// Reads `fd` to the end of its file, retrying after signals. Fails with the OS error text, or as
// soon as more than `limit` bytes have come: memory stays bounded by the limit whatever the file.
Result<std::string> read_to_end(int fd, size_t limit = std::numeric_limits<size_t>::max());

// How write_all hands its bytes to the descriptor.
struct WriteMode {
  // send(2) with MSG_NOSIGNAL in place of write(2): a socket whose peer has gone fails with EPIPE
  // instead of raising SIGPIPE.
  bool socket = false;
  // For a non-blocking descriptor: how long in all to wait (poll) for room when it has none; the
  // write then fails with EAGAIN. Zero: a descriptor without room fails at once.
  std::chrono::milliseconds wait_for_room{0};
};

// Why write_all stopped before the last byte.
struct WriteFailure {
  // The errno of the failed call; 0 when the descriptor accepted nothing (a write of 0 bytes).
  int error;
  // os_error_text(error), or "failed to write whole buffer".
  std::string text() const;
};

// Writes every byte to `fd`, retrying after signals and short writes: the one write loop of the
// serial port, the TCP link, the JSON-RPC call and file replacement. nullopt once all are written.
std::optional<WriteFailure> write_all(int fd, std::span<const uint8_t> bytes,
                                      const WriteMode& mode = {});
inline std::optional<WriteFailure> write_all(int fd, std::string_view bytes,
                                             const WriteMode& mode = {}) {
  return write_all(fd, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                   mode);
}

// Why a file replacement failed: while creating the temporary file (nothing was written), or
// afterwards (the temporary file has been removed again); `error` is the errno.
struct ReplaceFailure {
  enum class Stage { kCreate, kWrite };
  Stage stage;
  int error;
};

// Replaces `target` with `bytes` so that a reader sees the old file or the new one, never a part:
// the bytes go to `temp` (a new file beside `target`, created with `create_mode`), which is synced,
// given `final_mode` when one is asked for, and renamed over `target`; the directory is synced
// last. nullopt on success.
std::optional<ReplaceFailure> replace_file(const std::filesystem::path& target,
                                           const std::filesystem::path& temp,
                                           std::string_view bytes, mode_t create_mode,
                                           std::optional<mode_t> final_mode = std::nullopt);

}  // namespace celqor
