#include "shell/ipc_body.h"

#include <array>

#include "base/byte_reader.h"
#include "base/json_writer.h"

namespace celqor::shell {
namespace {

// "0".."255" with their lengths, for writing arrays without per-element formatting.
struct ByteTexts {
  std::array<std::array<char, 4>, 256> text{};
  std::array<uint8_t, 256> size{};
  constexpr ByteTexts() {
    for (unsigned v = 0; v < 256; ++v) {
      unsigned n = 0;
      if (v >= 100) text[v][n++] = static_cast<char>('0' + v / 100);
      if (v >= 10) text[v][n++] = static_cast<char>('0' + v / 10 % 10);
      text[v][n++] = static_cast<char>('0' + v % 10);
      size[v] = static_cast<uint8_t>(n);
    }
  }
};
constexpr ByteTexts kByteTexts;

std::string_view as_text(std::span<const uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

void append_byte_array_json(std::string& out, std::span<const uint8_t> bytes) {
  const size_t start = out.size();
  out.resize(start + 2 + bytes.size() * 4);
  char* p = out.data() + start;
  *p++ = '[';
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0) *p++ = ',';
    const uint8_t v = bytes[i];
    const auto& text = kByteTexts.text[v];
    p[0] = text[0];
    p[1] = text[1];
    p[2] = text[2];
    p += kByteTexts.size[v];
  }
  *p++ = ']';
  out.resize(static_cast<size_t>(p - out.data()));
}

Result<std::string> expand_envelope(std::span<const uint8_t> body) {
  const Error malformed = make_error("malformed IPC request envelope");
  ByteReader in(body);
  const uint32_t json_size = in.u32();
  const std::string_view object = as_text(in.bytes(json_size));
  if (!in.ok() || object.size() < 2 || object.front() != '{' || object.back() != '}') {
    return malformed;
  }
  std::string out = "{";
  bool first = true;
  while (in.ok() && in.remaining() > 0) {
    const uint32_t key_size = in.u32();
    const std::string_view key = as_text(in.bytes(key_size));
    const uint32_t value_size = in.u32();
    const std::span<const uint8_t> value = in.bytes(value_size);
    if (!in.ok()) return malformed;
    if (!first) out += ',';
    first = false;
    out += json_quote(key);
    out += ':';
    append_byte_array_json(out, value);
  }
  if (!in.ok()) return malformed;
  // The rest of the object's members follow the byte buffers.
  const std::string_view members = object.substr(1, object.size() - 2);
  if (members.find_first_not_of(" \t\r\n") != std::string_view::npos) {
    if (!first) out += ',';
    out += members;
  }
  out += '}';
  return out;
}

std::optional<std::string> byte_array_answer(std::string_view json) {
  if (json.size() < 2 || json.front() != '[' || json.back() != ']') return std::nullopt;
  std::string out;
  out.reserve(json.size() / 2);
  const char* p = json.data() + 1;
  const char* const end = json.data() + json.size() - 1;
  if (p == end) return out;
  for (;;) {
    // One canonical number 0..255: no sign, no leading zero, at most three digits.
    unsigned value = 0;
    const char* start = p;
    while (p < end && *p >= '0' && *p <= '9' && p - start < 4)
      value = value * 10 + unsigned(*p++ - '0');
    const size_t digits = static_cast<size_t>(p - start);
    if (digits == 0 || digits > 3 || value > 255 || (digits > 1 && *start == '0')) {
      return std::nullopt;
    }
    out += static_cast<char>(value);
    if (p == end) return out;
    if (*p != ',') return std::nullopt;
    ++p;
    if (p == end) return std::nullopt;  // trailing comma
  }
}

}  // namespace celqor::shell
