#pragma once

#include <string_view>

// The application's compiled-in configuration.
namespace celqor::config {

inline constexpr std::string_view kProductName = "Celqor";
inline constexpr std::string_view kVersion = "1.0.0";
// Names the per-user configuration directory.
inline constexpr std::string_view kAppIdentifier = "com.orvik.celqor";

}  // namespace celqor::config
