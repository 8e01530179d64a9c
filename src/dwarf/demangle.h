#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace celqor {

// Names longer than this are not demangled (answered as not demangling). The C++ demangler
// recurses once per nesting level of the name, so a crafted name of some 60 KiB exhausts an 8 MiB
// thread stack; real names stay far shorter.
inline constexpr size_t kMaxDemangleLength = 8192;

// The longest demangled name answered. Substitutions (C++) and back-references (Rust v0) let a
// short name stand for an exponentially long one: a few hundred bytes can spell gigabytes. A name
// whose demangled form would be longer is treated as not demangling. Before anything is printed,
// the parsed name's printed length is bounded from above; a name whose bound exceeds
// kMaxDemangleWork is not printed at all, so neither time nor memory grows with the output a
// crafted name asks for.
inline constexpr size_t kMaxDemangledLength = size_t{64} << 10;
inline constexpr uint64_t kMaxDemangleWork = uint64_t{1} << 20;

// An upper bound of the length of the demangled form of a C++ (Itanium) or Rust v0 name (capped
// at kMaxDemangleWork + 1); nullopt when the name does not parse. For tests and the checks above.
std::optional<uint64_t> itanium_demangled_length_bound(std::string_view name);
std::optional<uint64_t> rust_v0_demangled_length_bound(std::string_view name);

// Source language of a compilation unit, as far as demangling is concerned.
enum class NameLanguage { kUnknown, kRust, kCpp, kOther };

// The legacy Rust scheme: an Itanium-style nested name (_ZN ... E) whose last element is the hash
// "h" followed by 16 hexadecimal digits, with "$LT$"-style escapes and ".." for "::". Answers the
// short form (hash dropped); nullopt when the name is not of that scheme.
std::optional<std::string> demangle_rust_legacy(std::string_view name);

// Rust: the legacy scheme or the v0 scheme (_R...), short form. nullopt when neither applies, or
// when the demangled form would exceed kMaxDemangledLength.
std::optional<std::string> demangle_rust(std::string_view name);

// C++ Itanium scheme with default options. nullopt when the name does not demangle, or when the
// demangled form would exceed kMaxDemangledLength.
std::optional<std::string> demangle_cpp(std::string_view name);

// A symbol name of unknown language: Rust first, then C++. nullopt when both fail.
std::optional<std::string> demangle_any(std::string_view name);

// A function name of a unit in `language`: Rust units with the Rust demangler, C++ units with the
// C++ demangler, units without a language first as Rust then as C++, other languages not at all.
// Answers the name unchanged when it does not demangle.
std::string demangle_for_language(std::string_view name, NameLanguage language);

// The language class of a DW_AT_language value.
NameLanguage name_language_of(uint64_t dw_lang);

}  // namespace celqor
