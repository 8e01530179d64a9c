#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/command.h"
#include "base/guarded.h"
#include "base/json_args.h"
#include "link/link_exchange.h"
#include "link/link_state.h"

namespace celqor {

// What sets one link's four commands apart, given as a type with static members (see TcpLink in
// tcp_commands.cc and SerialLink in serial_commands.cc).
template <class L>
concept LinkKind = requires(ArgReader& args, const typename L::Target& target, typename L::Io& io,
                            std::string_view text, uint64_t timeout_ms, ProgressSink* progress) {
  // The command names: <kPrefix>_connect, _disconnect, _capture and _target_command.
  { L::kPrefix } -> std::convertible_to<std::string_view>;
  // The error texts: a poisoned state; the prefix of an exception that escaped a command (its text
  // follows); a capture or target command without an open link; a connect while one is open.
  { L::kPoisoned } -> std::convertible_to<std::string_view>;
  { L::kWorkerFailed } -> std::convertible_to<std::string_view>;
  { L::kNotConnected } -> std::convertible_to<std::string_view>;
  { L::kAlreadyConnected } -> std::convertible_to<std::string_view>;
  // Reads and checks a connect call's arguments (answering args.refusal() when they are wrong),
  // before the link is looked at.
  { L::connect_target(args) } -> std::same_as<Result<typename L::Target>>;
  // Opens the transport, under the link's mutex once no link is open.
  { L::open(target) } -> std::same_as<Result<typename L::Io>>;
  // Checks an exchange's time-out before the link is looked at (a link whose exchange checks it
  // itself answers success).
  { L::check_timeout(timeout_ms) } -> std::same_as<Status>;
  // One exchange on the open link: a capture (packet mode) when `progress` is given, else a text
  // command.
  { L::exchange(io, text, timeout_ms, progress) } -> std::same_as<Result<std::vector<uint8_t>>>;
  // True when a failure shows the link is gone: the link is emptied before its mutex is released.
  { L::drops_link(text) } -> std::same_as<bool>;
};

namespace link_detail {

// Runs `op` on the optional transport under the link's mutex (the caller is already a task of the
// worker pool, so the blocking work happens here). An exception escaping `op` poisons the state
// and answers L::kWorkerFailed followed by its text.
template <LinkKind L, class F>
Answer with_link(LinkState<typename L::Io>& state, F&& op) {
  std::shared_ptr<typename LinkState<typename L::Io>::Link> link = state.link;
  return with_lock_catching(*link, L::kPoisoned, L::kWorkerFailed, std::forward<F>(op));
}

template <LinkKind L>
Answer exchange(LinkState<typename L::Io>& state, std::string_view word, uint64_t timeout_ms,
                ProgressSink* progress) {
  if (Status checked = L::check_timeout(timeout_ms); !checked) {
    return std::move(checked).take_error();
  }
  return with_link<L>(state, [&](std::optional<typename L::Io>& io) -> Answer {
    if (!io) return make_error(std::string(L::kNotConnected));
    Result<std::vector<uint8_t>> reply = L::exchange(*io, word, timeout_ms, progress);
    if (!reply) {
      if (L::drops_link(reply.error())) io.reset();
      return std::move(reply).take_error();
    }
    return Payload::byte_array(std::move(*reply));
  });
}

}  // namespace link_detail

// Adds the link's connect, disconnect, capture and target-command commands, all on workers.
// connect: the link's own arguments (L::connect_target); null once open. disconnect: closes the
// link (null, also when none is open). capture: `timeoutMs` and the `progress` channel; the reply's
// bytes. target_command: `command` ("prof-status" or "prof-reset"); the reply's bytes.
template <LinkKind L>
void register_link_commands(CommandTable& table, LinkState<typename L::Io>& state) {
  using Io = typename L::Io;
  const std::string prefix(L::kPrefix);
  table.add(prefix + "_connect", RunMode::kTask, [&state](CallContext& call) -> Answer {
    ArgReader args(call);
    Result<typename L::Target> target = L::connect_target(args);
    if (!target) return std::move(target).take_error();
    return link_detail::with_link<L>(state, [&](std::optional<Io>& io) -> Answer {
      if (io) return make_error(std::string(L::kAlreadyConnected));
      Result<Io> opened = L::open(*target);
      if (!opened) return std::move(opened).take_error();
      io.emplace(std::move(*opened));
      return null_answer();
    });
  });

  table.add(prefix + "_disconnect", RunMode::kTask, [&state](CallContext&) -> Answer {
    return link_detail::with_link<L>(state, [](std::optional<Io>& io) -> Answer {
      io.reset();
      return null_answer();
    });
  });

  table.add(prefix + "_capture", RunMode::kTask, [&state](CallContext& call) -> Answer {
    ArgReader args(call);
    const uint64_t timeout_ms = args.u64("timeoutMs");
    const std::shared_ptr<ProgressSink> progress = args.channel("progress");
    if (!args.ok()) return args.refusal();
    return link_detail::exchange<L>(state, kDumpWord, timeout_ms, progress.get());
  });

  table.add(prefix + "_target_command", RunMode::kTask, [&state](CallContext& call) -> Answer {
    ArgReader args(call);
    const std::string word = args.string("command");
    if (!args.ok()) return args.refusal();
    if (!is_target_command_word(word)) return make_error(kUnsupportedTargetCommand);
    return link_detail::exchange<L>(state, word, kTargetCommandTimeoutMs, nullptr);
  });
}

}  // namespace celqor
