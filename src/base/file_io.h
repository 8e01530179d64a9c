#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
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

// Writes every byte to the blocking descriptor `fd`, retrying after signals and short writes.
// Answers 0, or the errno of the failure (EIO when the descriptor accepts nothing).
int write_all(int fd, std::string_view bytes);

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
