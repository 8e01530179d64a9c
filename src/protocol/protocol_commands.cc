#include "protocol/protocol_commands.h"

#include "base/json_args.h"
#include "protocol/dump_decoder.h"

namespace celqor {

// Runs on the worker pool: a maximum-size dump takes a few hundred milliseconds to decode and
// answer, which on the main thread would freeze the window during every live poll.
void register_protocol_commands(CommandTable& table) {
  table.add("parse_dump_bytes", RunMode::kTask, [](CallContext& call) -> Answer {
    ArgReader args(call);
    const std::vector<uint8_t> bytes = args.bytes("bytes");
    const bool salvage = args.boolean("salvage");
    if (!args.ok()) return args.refusal();
    Result<ParsedDump> dump = parse_binary_dump(bytes, salvage);
    if (!dump) return std::move(dump).take_error();
    return parsed_dump_json(*dump);
  });
}

}  // namespace celqor
