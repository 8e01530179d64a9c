#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/platform.h"
#include "shell/page_window.h"

namespace celqor::shell {

// Shows the native open dialog over the page's window with `filter` (extensions match in any
// case) and blocks until the user picks a file (its path) or cancels (nullopt). The dialog runs on
// the main thread while the calling worker waits; called on the main thread it fails instead of
// deadlocking. With `test_answer` (the test hook's pick) the shown dialog is answered at once as if
// the user had picked that path, or cancelled when it is empty.
Result<std::optional<std::filesystem::path>> pick_file_with_dialog(
    const PageWindow& page, const FileFilter& filter, std::optional<std::string> test_answer);

}  // namespace celqor::shell
