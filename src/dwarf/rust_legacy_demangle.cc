/*
 * Recognises legacy Rust symbol names and rewrites them as readable paths. demangle_rust_legacy
 * strips the prefix, splits the length-prefixed elements up to "E", requires a hash as the last
 * one and drops it, then has write_element undo the escapes of the others. Anything off in the
 * structure refuses the whole name, while an unknown escape merely leaves the rest of its element
 * as it stands.
 */
#include "dwarf/rust_legacy_demangle.h"

#include <cstdint>
#include <vector>

namespace celqor {
namespace {

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

bool is_rust_hash(std::string_view element) {
  if (element.size() != 17 || element[0] != 'h') return false;
  for (char c : element.substr(1)) {
    if (!is_hex_digit(c) && !(c >= 'A' && c <= 'F')) return false;
  }
  return true;
}

// Appends a code point as UTF-8.
void append_utf8(std::string& out, uint32_t cp) {
  // The ranges give one to four bytes: 0xe9 falls in the second and becomes 0xc3 0xa9.
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xc0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xe0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  }
}

// "$u7e$"-style escapes: lower-case hex of a Unicode scalar value that is not a control character.
std::optional<uint32_t> unicode_escape(std::string_view escape) {
  // Seven characters are "u" and six digits, so cp stays within 24 bits and cannot overflow below.
  if (escape.size() < 2 || escape[0] != 'u' || escape.size() > 7) return std::nullopt;
  uint32_t cp = 0;
  for (char c : escape.substr(1)) {
    if (!is_hex_digit(c)) return std::nullopt;
    cp = cp * 16 + static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
  }
  if (cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return std::nullopt;
  if (cp < 0x20 || (cp >= 0x7f && cp < 0xa0)) return std::nullopt;
  return cp;
}

// Writes one path element with its escapes undone. An escape that is not understood stops the
// unescaping and the rest of the element is written as it reads.
void write_element(std::string& out, std::string_view rest) {
  // An element that starts with an escape carries an underscore in front of it, which is not part
  // of the name: "_$LT$" gives "<".
  if (rest.starts_with("_$")) rest.remove_prefix(1);
  while (!rest.empty()) {
    if (rest[0] == '.') {
      if (rest.size() > 1 && rest[1] == '.') {
        out += "::";
        rest.remove_prefix(2);
      } else {
        out += '.';
        rest.remove_prefix(1);
      }
    } else if (rest[0] == '$') {
      const size_t end = rest.find('$', 1);
      // Without a closing "$" this is no escape; the text from the "$" on is written after the
      // loop.
      if (end == std::string_view::npos) break;
      const std::string_view escape = rest.substr(1, end - 1);
      const char* plain = nullptr;
      if (escape == "SP")
        plain = "@";
      else if (escape == "BP")
        plain = "*";
      else if (escape == "RF")
        plain = "&";
      else if (escape == "LT")
        plain = "<";
      else if (escape == "GT")
        plain = ">";
      else if (escape == "LP")
        plain = "(";
      else if (escape == "RP")
        plain = ")";
      else if (escape == "C")
        plain = ",";
      if (plain) {
        out += plain;
      } else if (auto cp = unicode_escape(escape)) {
        append_utf8(out, *cp);
      } else {
        break;
      }
      rest.remove_prefix(end + 1);
    } else {
      // rest[0] is neither "$" nor "." here, so next is at least 1 and the loop moves on.
      const size_t next = rest.find_first_of("$.");
      out += rest.substr(0, next);
      if (next == std::string_view::npos) {
        rest = {};
      } else {
        rest.remove_prefix(next);
      }
    }
  }
  // Empty unless the loop stopped at an escape it could not undo.
  out += rest;
}

}  // namespace

std::optional<std::string> demangle_rust_legacy(std::string_view name) {
  if (name.starts_with("__ZN"))
    name.remove_prefix(4);
  else if (name.starts_with("_ZN"))
    name.remove_prefix(3);
  else if (name.starts_with("ZN"))
    name.remove_prefix(2);
  else
    return std::nullopt;
  for (char c : name) {
    if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
  }
  std::vector<std::string_view> elements;
  while (true) {
    if (name.empty()) return std::nullopt;
    if (name[0] == 'E') {
      name.remove_prefix(1);
      break;
    }
    size_t length = 0;
    size_t digits = 0;
    while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') {
      length = length * 10 + static_cast<size_t>(name[digits] - '0');
      // Stopping once the length passes what is left of the name also keeps the multiplication
      // from overflowing, however many digits follow.
      if (length > name.size()) return std::nullopt;
      ++digits;
    }
    if (digits == 0 || length == 0) return std::nullopt;
    name.remove_prefix(digits);
    // Needed again because the digits themselves no longer count as room: "3ab" passes the check
    // in the loop but has two characters left.
    if (length > name.size()) return std::nullopt;
    elements.push_back(name.substr(0, length));
    name.remove_prefix(length);
  }
  // Text after the closing "E", such as a suffix, makes the name one this scheme does not answer.
  if (!name.empty()) return std::nullopt;
  // A hash alone names nothing, so at least one element must come before it: "3foo" and the hash
  // give "foo".
  if (elements.size() < 2 || !is_rust_hash(elements.back())) return std::nullopt;
  elements.pop_back();
  std::string out;
  for (size_t i = 0; i < elements.size(); ++i) {
    if (i > 0) out += "::";
    write_element(out, elements[i]);
  }
  return out;
}

}  // namespace celqor
