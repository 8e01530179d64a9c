#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace celqor {

// An upper bound of the length of the demangled form of a Rust v0 name (capped at
// kMaxDemangleWork + 1); nullopt when the name does not parse. For tests and
// demangle_rust_v0's check.
std::optional<uint64_t> rust_v0_demangled_length_bound(std::string_view name);

// The Rust v0 scheme (_R...), short form. nullopt when the name is not of that scheme, does not
// demangle, or when the demangled form would exceed kMaxDemangledLength.
std::optional<std::string> demangle_rust_v0(std::string_view name);

}  // namespace celqor
