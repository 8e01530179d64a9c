#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace celqor {

// An upper bound of the length of the demangled form of a C++ (Itanium) name (capped at
// kMaxDemangleWork + 1); nullopt when the name does not parse. For tests and demangle_cpp's check.
std::optional<uint64_t> itanium_demangled_length_bound(std::string_view name);

// C++ Itanium scheme with default options. nullopt when the name does not demangle, or when the
// demangled form would exceed kMaxDemangledLength.
std::optional<std::string> demangle_cpp(std::string_view name);

}  // namespace celqor
