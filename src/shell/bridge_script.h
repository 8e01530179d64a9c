#pragma once

#include <string_view>

namespace celqor::shell {

// The page bridge script (src/shell/bridge.js), embedded at build time: injected into the page's
// document, and served at kBridgeScriptPath for the page's own worker.
extern const std::string_view kBridgeScript;

inline constexpr std::string_view kBridgeScriptPath = "/bridge.js";

}  // namespace celqor::shell
