#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/command.h"

namespace celqor::shell {

// Wire forms between the page bridge and the shell that carry large byte buffers as bytes instead
// of decimal text. They change the transport only: the command receives the same arguments and the
// page the same JSON value as with plain JSON.

// Content-Type of a request in the envelope form (base/envelope.h).
inline constexpr std::string_view kEnvelopeType = "application/x-celqor-envelope";

// Response header naming an answer sent as raw bytes; the page turns them back into the array of
// numbers.
inline constexpr char kBytesAnswerHeader[] = "X-Celqor-Answer";
inline constexpr char kBytesAnswerValue[] = "bytes";
// Byte-array answers shorter than this many bytes go as JSON text (the saving would not pay for
// the page's separate path).
inline constexpr size_t kMinBytesAnswer = 1024;

// The response body of a successful answer: its raw bytes (sent with kBytesAnswerHeader) or its
// JSON text.
struct AnswerBody {
  std::string data;
  bool bytes = false;
};

AnswerBody answer_body(Payload payload);

}  // namespace celqor::shell
