/*
 * Builds JSON text by appending to one string as the calls arrive, with no tree in between. Keys
 * and values first pass through before_value(), which decides on comma and line break from
 * has_member_, the stack of open containers, and after_key_. The caller keeps the nesting right:
 * each begin needs its matching end, and each key one value. Strings take one of three paths, from
 * a plain copy to a repair of broken UTF-8.
 */
#include "base/json_writer.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "base/utf8.h"

namespace celqor {
namespace {

// "0," .. "255," precomputed: writing a byte buffer is one table copy per element.
struct ByteTexts {
  std::array<std::array<char, 4>, 256> text{};
  std::array<uint8_t, 256> length{};
  ByteTexts() {
    for (int i = 0; i < 256; ++i) {
      auto [end, ec] = std::to_chars(text[i].data(), text[i].data() + 4, i);
      (void)ec;
      *end = ',';
      // The length includes the comma: 2 for "7,", 4 for "255,".
      length[i] = static_cast<uint8_t>(end - text[i].data() + 1);
    }
  }
};
const ByteTexts kByteTexts;

// Copies unescaped stretches in one piece; `run` is the start of the text not yet written. Bytes
// from 0x80 up pass through unchanged, so the caller must hand in valid UTF-8.
void append_escaped(std::string& out, std::string_view value) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  size_t run = 0;
  for (size_t i = 0; i < value.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(value[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(value.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\t':
        out.append("\\t");
        break;
      case '\b':
        out.append("\\b");
        break;
      case '\f':
        out.append("\\f");
        break;
      default: {
        const char esc[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
        out.append(esc, sizeof esc);
      }
    }
  }
  out.append(value.data() + run, value.size() - run);
  out.push_back('"');
}

// True when the text can be written between quotes as it stands: printable ASCII without '"' or
// '\\'. Record keys and most names take this path.
bool is_plain(std::string_view value) {
  for (const char ch : value) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') return false;
  }
  return true;
}

void append_string(std::string& out, std::string_view value) {
  if (is_plain(value)) {
    out.push_back('"');
    out.append(value);
    out.push_back('"');
  } else if (is_valid_utf8(value)) {
    append_escaped(out, value);
  } else {
    append_escaped(out, decode_utf8_lossy(value));
  }
}

}  // namespace

std::string json_quote(std::string_view value) {
  std::string out;
  append_string(out, value);
  return out;
}

void JsonWriter::newline_indent() {
  out_.push_back('\n');
  out_.append(has_member_.size() * 2, ' ');
}

// A value right after its key gets no separator, because key() already placed the comma. In
// "[1,2]" the first element only sets the flag, and the second finds it set and writes the comma.
void JsonWriter::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (has_member_.empty()) return;
  if (has_member_.back()) out_.push_back(',');
  has_member_.back() = true;
  if (style_ == Style::kIndented) newline_indent();
}

JsonWriter& JsonWriter::begin_object() {
  before_value();
  out_.push_back('{');
  // Pushed after before_value(), which must still see the parent's entry.
  has_member_.push_back(false);
  return *this;
}

// Needs an open container. The entry is popped before indenting, so the bracket lines up with the
// parent's level; an empty container stays on one line as {} or [].
JsonWriter& JsonWriter::close(char bracket) {
  const bool had = has_member_.back();
  has_member_.pop_back();
  if (style_ == Style::kIndented && had) newline_indent();
  out_.push_back(bracket);
  return *this;
}

JsonWriter& JsonWriter::end_object() { return close('}'); }

JsonWriter& JsonWriter::begin_array() {
  before_value();
  out_.push_back('[');
  has_member_.push_back(false);
  return *this;
}

JsonWriter& JsonWriter::end_array() { return close(']'); }

JsonWriter& JsonWriter::key(std::string_view name) {
  before_value();
  append_string(out_, name);
  out_.append(style_ == Style::kIndented ? ": " : ":");
  after_key_ = true;
  return *this;
}

JsonWriter& JsonWriter::null() {
  before_value();
  out_.append("null");
  return *this;
}

JsonWriter& JsonWriter::boolean(bool value) {
  before_value();
  out_.append(value ? "true" : "false");
  return *this;
}

JsonWriter& JsonWriter::uint(uint64_t value) {
  before_value();
  // The longest uint64_t has 20 digits, so the conversion cannot run out of room.
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  (void)ec;
  out_.append(buf, end);
  return *this;
}

JsonWriter& JsonWriter::sint(int64_t value) {
  before_value();
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  (void)ec;
  out_.append(buf, end);
  return *this;
}

JsonWriter& JsonWriter::number(double value) {
  // null() calls before_value() itself, so this test must come first, or an array would get two
  // commas.
  if (!std::isfinite(value)) return null();
  before_value();
  char buf[32];
  // Shortest text that reads back as the same double.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  (void)ec;
  out_.append(buf, end);
  return *this;
}

JsonWriter& JsonWriter::string(std::string_view value) {
  before_value();
  append_string(out_, value);
  return *this;
}

JsonWriter& JsonWriter::bytes(std::span<const uint8_t> value) {
  before_value();
  // Handled apart because the closing step below replaces the last comma, and here there is none.
  if (value.empty()) {
    out_.append("[]");
    return *this;
  }
  const size_t start = out_.size();
  // Sized for the worst case of four characters per byte. It also keeps the fixed four-byte copies
  // below inside the string, even for the last element.
  out_.resize(start + 1 + value.size() * 4 + 1);
  char* p = out_.data() + start;
  *p++ = '[';
  for (uint8_t b : value) {
    // Copies four bytes whatever the length, then advances by the real one; the surplus is
    // overwritten by the next element or cut off by the final resize. For {7, 10} the text grows
    // as "[7," and then "[7,10,".
    std::memcpy(p, kByteTexts.text[b].data(), 4);
    p += kByteTexts.length[b];
  }
  p[-1] = ']';
  out_.resize(static_cast<size_t>(p - out_.data()));
  return *this;
}

JsonWriter& JsonWriter::raw(std::string_view json) {
  before_value();
  out_.append(json);
  return *this;
}

}  // namespace celqor
