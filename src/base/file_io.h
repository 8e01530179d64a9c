#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string_view>

namespace celqor {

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
