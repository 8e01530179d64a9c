#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "base/platform.h"
#include "shell/page_window.h"

namespace celqor::shell {

class TestHook;

// The platform services the shell gives command handlers: the page's progress channels, the native
// open dialog over the page's window and the user's configuration directory. `test` is null in
// normal runs; with the test hook, its pick answers every file dialog.
class ShellPlatform : public Platform {
 public:
  ShellPlatform(const PageWindow& page, const TestHook* test) : page_(page), test_(test) {}

  Result<std::shared_ptr<ProgressSink>> open_channel(std::string_view label_json) override;
  Result<std::optional<std::filesystem::path>> pick_file(const FileFilter& filter) override;
  std::optional<std::filesystem::path> config_dir() override;

 private:
  const PageWindow& page_;
  const TestHook* test_;
};

}  // namespace celqor::shell
