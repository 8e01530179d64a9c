/*
 * Registers target_rpc_call, which reads host, port, method and optional params, answers with the
 * reader's refusal if that fails, and otherwise returns what send_tcp_rpc gives under its default
 * limits.
 */
#include "rpc/rpc_commands.h"

#include "base/json_args.h"
#include "rpc/json_rpc.h"

namespace celqor {

void register_rpc_commands(CommandTable& table) {
  table.add("target_rpc_call", RunMode::kTask, [](CallContext& call) -> Answer {
    ArgReader args(call);
    const std::string host = args.string("host");
    const uint16_t port = args.u16("port");
    const std::string method = args.string("method");
    const std::optional<std::string> params = args.optional_json("params");
    if (!args.ok()) return args.refusal();
    return send_tcp_rpc(host, port, method, params);
  });
}

}  // namespace celqor
