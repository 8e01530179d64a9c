/*
 * Forwards the platform calls of command handlers to the shell's channel, dialog and directory
 * helpers.
 */
#include "shell/shell_platform.h"

#include <string>

#include "config/app_config.h"
#include "lib/config_dir.h"
#include "shell/file_dialog.h"
#include "shell/ipc_route.h"
#include "shell/page_channels.h"
#include "shell/test_hook.h"

namespace celqor::shell {

Result<std::shared_ptr<ProgressSink>> ShellPlatform::open_channel(std::string_view label_json) {
  const auto id = parse_decimal_id(label_json);
  if (!id) return make_error("invalid channel " + std::string(label_json));
  return open_page_channel(page_, *id);
}

Result<std::optional<std::filesystem::path>> ShellPlatform::pick_file(const FileFilter& filter) {
  // Without a test hook, or when the hook has no pick, nullopt is passed; an empty pick is still a
  // value and means cancel.
  return pick_file_with_dialog(page_, filter, test_ ? test_->pick() : std::nullopt);
}

std::optional<std::filesystem::path> ShellPlatform::config_dir() {
  return user_config_dir(config::kAppIdentifier);
}

}  // namespace celqor::shell
