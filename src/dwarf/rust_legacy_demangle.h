#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace celqor {

// The legacy Rust scheme: an Itanium-style nested name (_ZN ... E) whose last element is the hash
// "h" followed by 16 hexadecimal digits, with "$LT$"-style escapes and ".." for "::". Answers the
// short form (hash dropped); nullopt when the name is not of that scheme.
std::optional<std::string> demangle_rust_legacy(std::string_view name);

}  // namespace celqor
