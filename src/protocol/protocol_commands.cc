#include "protocol/protocol_commands.h"

#include "base/json_args.h"
#include "protocol/dump_decoder.h"

namespace celqor {

void register_protocol_commands(CommandTable& table) {
  table.add("parse_dump_bytes", RunMode::kMain, [](CallContext& call) -> Answer {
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
