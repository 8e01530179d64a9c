#pragma once

#include <string_view>

namespace celqor {

// ASCII white space: space, tab, line feed, carriage return, form feed, vertical tab. Bytes above
// 0x7F are never blank, so trimming never cuts into a UTF-8 sequence.
constexpr bool is_ascii_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// `text` without leading and trailing ASCII white space.
constexpr std::string_view trim_ascii(std::string_view text) {
  while (!text.empty() && is_ascii_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_ascii_blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace celqor
