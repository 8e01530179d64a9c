#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace celqor {

// A progress channel handed to a command by its caller. Messages are JSON texts; they reach the
// caller in the order they were posted. post() may be called from any thread.
class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  virtual void post(std::string json) = 0;
};

// One named extension filter of the native open dialog ("ELF image", {"elf", "axf"}).
struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
};

// What the desktop (or the headless harness) provides to command handlers for one call. Implemented
// by the shell and by the harness; the back end only sees this interface.
class Platform {
 public:
  virtual ~Platform() = default;

  // Opens the progress channel that a channel argument names. `label_json` is the JSON text of the
  // value under the argument's "$channel" key.
  virtual Result<std::shared_ptr<ProgressSink>> open_channel(std::string_view label_json) = 0;

  // Shows the native open dialog and blocks until the user picks a file (its path) or cancels
  // (nullopt). Never called on the main thread.
  virtual Result<std::optional<std::filesystem::path>> pick_file(const FileFilter& filter) = 0;

  // The per-user configuration directory of the application; nullopt when it cannot be resolved.
  virtual std::optional<std::filesystem::path> config_dir() = 0;
};

}  // namespace celqor
