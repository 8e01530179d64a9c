#include "tcp/tcp_commands.h"

#include <exception>
#include <string>
#include <utility>

#include "base/json_args.h"
#include "link/link_exchange.h"
#include "tcp/tcp_link.h"

namespace celqor {
namespace {

using Stream = std::optional<TcpStream>;

// Runs `op` on the optional stream under the link's mutex. The caller is already a task of the
// worker pool, so the blocking work happens here. An exception escaping `op` poisons the state
// (the lock is released while it unwinds) and answers "TCP worker failed: {}".
template <class F>
Answer with_tcp(TcpState& state, F&& op) {
  std::shared_ptr<TcpState::Link> link = state.link;
  return with_lock_catching(*link, "TCP connection state is poisoned",
                            "TCP worker failed: ", std::forward<F>(op));
}

// The exchange on an open link, then the fatal rule: a failure showing the connection is gone
// closes the stream and empties the link before the mutex is released.
Answer exchange_on_link(Stream& stream, std::string_view word, uint64_t timeout_ms,
                        bool packet_mode, ProgressSink* progress) {
  if (!stream) return make_error("TCP socket is not connected");
  Result<std::vector<uint8_t>> reply =
      exchange_stream(*stream, word, timeout_ms, packet_mode, progress);
  if (!reply) {
    if (is_fatal_socket_error(reply.error())) stream.reset();
    return std::move(reply).take_error();
  }
  return Payload::byte_array(std::move(*reply));
}

}  // namespace

void register_tcp_commands(CommandTable& table, TcpState& state) {
  table.add("tcp_connect", RunMode::kTask, [&state](CallContext& call) -> Answer {
    ArgReader args(call);
    const std::string endpoint = args.string("endpoint");
    if (!args.ok()) return args.refusal();
    return with_tcp(state, [&](Stream& stream) -> Answer {
      if (stream) return make_error("Disconnect the current TCP target before connecting");
      Result<TcpStream> opened = connect_stream(endpoint);
      if (!opened) return std::move(opened).take_error();
      stream.emplace(std::move(*opened));
      return null_answer();
    });
  });

  table.add("tcp_disconnect", RunMode::kTask, [&state](CallContext&) -> Answer {
    return with_tcp(state, [](Stream& stream) -> Answer {
      stream.reset();
      return null_answer();
    });
  });

  table.add("tcp_capture", RunMode::kTask, [&state](CallContext& call) -> Answer {
    ArgReader args(call);
    const uint64_t timeout_ms = args.u64("timeoutMs");
    const std::shared_ptr<ProgressSink> progress = args.channel("progress");
    if (!args.ok()) return args.refusal();
    return with_tcp(state, [&](Stream& stream) {
      return exchange_on_link(stream, kDumpWord, timeout_ms, true, progress.get());
    });
  });

  table.add("tcp_target_command", RunMode::kTask, [&state](CallContext& call) -> Answer {
    ArgReader args(call);
    const std::string word = args.string("command");
    if (!args.ok()) return args.refusal();
    if (!is_target_command_word(word)) return make_error(kUnsupportedTargetCommand);
    return with_tcp(state, [&](Stream& stream) {
      return exchange_on_link(stream, word, kTargetCommandTimeoutMs, false, nullptr);
    });
  });
}

}  // namespace celqor
