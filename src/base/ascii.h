#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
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

// The rules of a port number's text, which differ by caller: a TCP endpoint allows a leading '+'
// and any number of digits; a socket address literal at most five digits.
struct PortSyntax {
  bool plus_sign = false;  // one leading '+' is allowed
  size_t max_digits = 0;   // at most this many digits; 0: any number (leading zeros included)
};

// The decimal port number 0..65535 that `text` holds as `syntax` allows: digits only, no blanks;
// nullopt for anything else, an empty text included.
constexpr std::optional<uint16_t> parse_port_number(std::string_view text, PortSyntax syntax) {
  if (syntax.plus_sign && !text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || (syntax.max_digits != 0 && text.size() > syntax.max_digits)) {
    return std::nullopt;
  }
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(c - '0');
    if (value > 65535) return std::nullopt;
  }
  return static_cast<uint16_t>(value);
}

}  // namespace celqor
