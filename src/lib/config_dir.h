#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace celqor {

// The per-user configuration directory of an application: $XDG_CONFIG_HOME/<app_id>, or
// $HOME/.config/<app_id>; nullopt when neither variable gives an absolute path.
std::optional<std::filesystem::path> user_config_dir(std::string_view app_id);

}  // namespace celqor
