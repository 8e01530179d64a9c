#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace celqor {

// Decodes bytes as UTF-8, replacing each maximal invalid subsequence with one U+FFFD (the WHATWG
// "replacement" error mode, as a browser's TextDecoder does), so both sides agree byte for byte.
std::string decode_utf8_lossy(std::span<const uint8_t> bytes);
inline std::string decode_utf8_lossy(std::string_view text) {
  return decode_utf8_lossy(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// True when the whole text is well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

}  // namespace celqor
