#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The demanglers of each scheme, and the limits they hold to.
#include "dwarf/demangle_limits.h"
#include "dwarf/itanium_demangle.h"
#include "dwarf/rust_legacy_demangle.h"
#include "dwarf/rust_v0_demangle.h"

namespace celqor {

// Source language of a compilation unit, as far as demangling is concerned.
enum class NameLanguage { kUnknown, kRust, kCpp, kOther };

// Rust: the legacy scheme or the v0 scheme (_R...), short form. nullopt when neither applies, or
// when the demangled form would exceed kMaxDemangledLength.
std::optional<std::string> demangle_rust(std::string_view name);

// A symbol name of unknown language: Rust first, then C++. nullopt when both fail.
std::optional<std::string> demangle_any(std::string_view name);

// A function name of a unit in `language`: Rust units with the Rust demangler, C++ units with the
// C++ demangler, units without a language first as Rust then as C++, other languages not at all.
// Answers the name unchanged when it does not demangle.
std::string demangle_for_language(std::string_view name, NameLanguage language);

// The language class of a DW_AT_language value.
NameLanguage name_language_of(uint64_t dw_lang);

}  // namespace celqor
