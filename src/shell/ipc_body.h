#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace celqor::shell {

// Wire forms between the page bridge and the shell that carry large byte buffers as bytes instead
// of decimal text. They change the transport only: the command receives the same JSON arguments and
// the page the same JSON value as with plain JSON.

// Content-Type of a request in the envelope form:
//   u32 LE n, then n bytes: the JSON object of every argument that is not a byte buffer;
//   then, until the end, per byte-buffer argument: u32 LE k, k bytes of its key (UTF-8),
//   u32 LE m, m bytes of its value.
inline constexpr std::string_view kEnvelopeType = "application/x-celqor-envelope";

// The JSON arguments an envelope stands for: its object with each byte buffer added as a member
// whose value is the array of its bytes. Fails on a malformed envelope.
Result<std::string> expand_envelope(std::span<const uint8_t> body);

// Response header naming an answer sent as raw bytes; the page turns them back into the array of
// numbers.
inline constexpr char kBytesAnswerHeader[] = "X-Celqor-Answer";
inline constexpr char kBytesAnswerValue[] = "bytes";
// Answers shorter than this stay JSON text (the saving would not pay for the check).
inline constexpr size_t kMinBytesAnswer = 4096;

// When `json` is exactly a JSON array of integers 0..255 in canonical form (no spaces, no leading
// zeros), the bytes it lists; otherwise nullopt. Converting them back gives the identical text.
std::optional<std::string> byte_array_answer(std::string_view json);

// Appends the byte buffer as a JSON array of numbers.
void append_byte_array_json(std::string& out, std::span<const uint8_t> bytes);

}  // namespace celqor::shell
