/*
 * Turns a command's answer into a response body: raw bytes for a byte array of at least
 * kMinBytesAnswer bytes, otherwise JSON text.
 */
#include "shell/ipc_body.h"

#include <utility>
#include <vector>

namespace celqor::shell {

AnswerBody answer_body(Payload payload) {
  if (!payload.is_bytes() || payload.bytes().size() < kMinBytesAnswer) {
    return AnswerBody{std::move(payload).json(), false};
  }
  const std::vector<uint8_t> bytes = std::move(payload).take_bytes();
  return AnswerBody{std::string(bytes.begin(), bytes.end()), true};
}

}  // namespace celqor::shell
