#include "protocol/protocol_commands.h"

#include "base/json_args.h"
#include "protocol/dump_columns.h"
#include "protocol/dump_decoder.h"

namespace celqor {
namespace {

// Decodes the `bytes` argument in the mode of `salvage`; the refusal or decode error as the answer.
template <class Write>
Answer decode_dump(CallContext& call, Write write) {
  ArgReader args(call);
  const std::vector<uint8_t> bytes = args.bytes("bytes");
  const bool salvage = args.boolean("salvage");
  if (!args.ok()) return args.refusal();
  Result<ParsedDump> dump = parse_binary_dump(bytes, salvage);
  if (!dump) return std::move(dump).take_error();
  return write(*dump);
}

}  // namespace

// Run on the worker pool: a maximum-size dump takes a few hundred milliseconds to decode and
// answer, which on the main thread would freeze the window during every live poll.
void register_protocol_commands(CommandTable& table) {
  table.add("parse_dump_bytes", RunMode::kTask, [](CallContext& call) -> Answer {
    return decode_dump(call,
                       [](const ParsedDump& dump) -> Answer { return parsed_dump_json(dump); });
  });
  // The same decoding answered as columns (dump_columns.h): the page's form, read without text.
  table.add("parse_dump_columns", RunMode::kTask, [](CallContext& call) -> Answer {
    return decode_dump(call, [](const ParsedDump& dump) -> Answer {
      Result<std::vector<uint8_t>> columns = parsed_dump_columns(dump);
      if (!columns) return std::move(columns).take_error();
      return Payload::byte_array(std::move(*columns));
    });
  });
}

}  // namespace celqor
