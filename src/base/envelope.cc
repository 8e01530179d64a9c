/*
 * Turns a length-prefixed request body into a JSON request with its binary parts, or into one
 * fixed error text. The JSON comes first, then key and value pairs until the body is used up; a
 * body with no pairs is valid.
 */
#include "base/envelope.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/byte_reader.h"

namespace celqor {
namespace {

std::string_view as_text(std::span<const uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

Result<Request> decode_envelope(std::span<const uint8_t> body) {
  const Error malformed = make_error("malformed IPC request envelope");
  ByteReader in(body);
  const uint32_t json_size = in.u32();
  const std::string_view object = as_text(in.bytes(json_size));
  // The size test comes first because front() and back() need a non-empty view, and a lone "{"
  // must not count as both braces. The text between the braces is not parsed here.
  if (!in.ok() || object.size() < 2 || object.front() != '{' || object.back() != '}') {
    return malformed;
  }
  std::vector<BinaryPart> parts;
  while (in.remaining() > 0) {
    const uint32_t key_size = in.u32();
    const std::string_view key = as_text(in.bytes(key_size));
    const uint32_t value_size = in.u32();
    const std::span<const uint8_t> value = in.bytes(value_size);
    if (!in.ok()) return malformed;
    // Copies key and value out of the body that the views point into.
    parts.push_back(BinaryPart{std::string(key), std::vector<uint8_t>(value.begin(), value.end())});
  }
  return Request::json(std::string(object), std::move(parts));
}

}  // namespace celqor
