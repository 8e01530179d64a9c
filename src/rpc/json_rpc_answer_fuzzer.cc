// Arbitrary answer lines from a peer: each is interpreted as a result (compact JSON that reads back
// to itself) or refused with one of the two answer texts; nothing crashes.
#include <simdjson.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "rpc/json_rpc.h"

namespace {

bool starts_with(const std::string& text, std::string_view prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const celqor::Result<std::string> answer = celqor::interpret_rpc_answer(line);
  if (!answer.ok()) {
    if (!starts_with(answer.error(), "Invalid JSON-RPC response: ") &&
        !starts_with(answer.error(), "Target RPC error: ")) {
      __builtin_trap();
    }
    return 0;
  }
  // The result is compact JSON: it parses, and minifying it again changes nothing.
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  if (parser.parse(simdjson::padded_string(*answer)).get(root)) __builtin_trap();
  if (simdjson::minify(root) != *answer) __builtin_trap();
  return 0;
}
