/*
 * Picks the user's configuration directory from the environment, without creating it or checking
 * that it exists.
 */
#include "lib/config_dir.h"

#include <cstdlib>

namespace celqor {

std::optional<std::filesystem::path> user_config_dir(std::string_view app_id) {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // An empty or relative value counts as unset and falls through to HOME.
  if (xdg && std::filesystem::path(xdg).is_absolute()) {
    return std::filesystem::path(xdg) / app_id;
  }
  const char* home = std::getenv("HOME");
  if (home && std::filesystem::path(home).is_absolute()) {
    return std::filesystem::path(home) / ".config" / app_id;
  }
  return std::nullopt;
}

}  // namespace celqor
