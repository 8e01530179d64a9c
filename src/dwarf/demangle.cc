/*
 * Picks the demangler for a symbol name, either by trying the schemes in turn or by the language
 * of the name's unit, which name_language_of takes from a DWARF code. A name that does not
 * demangle comes back as written from demangle_for_language, and as nullopt from the other two.
 */
#include "dwarf/demangle.h"

#include <utility>

namespace celqor {

std::optional<std::string> demangle_rust(std::string_view name) {
  if (name.size() > kMaxDemangleLength) return std::nullopt;
  if (auto legacy = demangle_rust_legacy(name)) return legacy;
  return demangle_rust_v0(name);
}

std::optional<std::string> demangle_any(std::string_view name) {
  // Rust must go first: a legacy Rust symbol is also a well-formed C++ name, which demangle_cpp
  // would accept and print with its hash.
  if (auto rust = demangle_rust(name)) return rust;
  return demangle_cpp(name);
}

std::string demangle_for_language(std::string_view name, NameLanguage language) {
  std::optional<std::string> out;
  switch (language) {
    case NameLanguage::kRust:
      out = demangle_rust(name);
      break;
    case NameLanguage::kCpp:
      out = demangle_cpp(name);
      break;
    case NameLanguage::kUnknown:
      out = demangle_any(name);
      break;
    case NameLanguage::kOther:
      break;
  }
  return out ? std::move(*out) : std::string(name);
}

NameLanguage name_language_of(uint64_t dw_lang) {
  switch (dw_lang) {
    case 0x1c:
      return NameLanguage::kRust;
    case 0x04:
    case 0x19:
    case 0x1a:
    case 0x21:
    case 0x2a:
    case 0x2b:
      return NameLanguage::kCpp;
    default:
      return NameLanguage::kOther;
  }
}

}  // namespace celqor
