#include "serial/serial_commands.h"

#include <exception>
#include <string>
#include <utility>

#include "base/ascii.h"
#include "base/json_args.h"
#include "link/link_exchange.h"
#include "serial/port_list.h"
#include "serial/serial_port.h"

namespace celqor {
namespace {

using Port = std::optional<SerialPort>;

// Runs `op` on the optional port under the link's mutex (the caller is already a pool task). An
// exception escaping `op` poisons the state and answers "Serial worker failed: {}".
template <class F>
Answer with_port(SerialState& state, F&& op) {
  std::shared_ptr<SerialState::Link> link = state.link;
  return with_lock_catching(*link, "Serial connection state is poisoned",
                            "Serial worker failed: ", std::forward<F>(op));
}

// The time-out is checked before the link is looked at; the port stays open whatever happens.
Answer exchange(SerialState& state, std::string_view word, uint64_t timeout_ms,
                ProgressSink* progress) {
  if (!capture_timeout_in_range(timeout_ms)) {
    return make_error("Serial capture timeout must be between 100 and 10000 ms");
  }
  return with_port(state, [&](Port& port) -> Answer {
    if (!port) return make_error("Serial port is not connected");
    Result<std::vector<uint8_t>> reply = exchange_port(*port, word, timeout_ms, progress);
    if (!reply) return std::move(reply).take_error();
    return Payload::byte_array(std::move(*reply));
  });
}

}  // namespace

void register_serial_commands(CommandTable& table, SerialState& state) {
  table.add("serial_list_ports", RunMode::kTask, [](CallContext&) -> Answer {
    try {
      Result<std::vector<ListedPort>> listed = enumerate_serial_ports();
      if (!listed) return make_error("Cannot enumerate serial ports: " + listed.error());
      std::vector<PortInfo> ports;
      ports.reserve(listed->size());
      for (const ListedPort& port : *listed) ports.push_back(describe_port(port));
      order_ports(ports);
      return port_list_json(ports);
    } catch (const std::exception& e) {
      return make_error(std::string("Serial enumeration worker failed: ") + e.what());
    }
  });

  table.add("serial_connect", RunMode::kTask, [&state](CallContext& call) -> Answer {
    ArgReader args(call);
    const std::string port_name = args.string("portName");
    const uint32_t baud_rate = args.u32("baudRate");
    if (!args.ok()) return args.refusal();
    if (baud_rate == 0 || trim_ascii(port_name).empty()) {
      return make_error("A serial port and nonzero baud rate are required");
    }
    return with_port(state, [&](Port& port) -> Answer {
      if (port) return make_error("Disconnect the current serial port before connecting");
      Result<SerialPort> opened = SerialPort::open(port_name, baud_rate);
      if (!opened) return make_error("Cannot open " + port_name + ": " + opened.error());
      port.emplace(std::move(*opened));
      return null_answer();
    });
  });

  table.add("serial_disconnect", RunMode::kTask, [&state](CallContext&) -> Answer {
    return with_port(state, [](Port& port) -> Answer {
      port.reset();
      return null_answer();
    });
  });

  table.add("serial_capture", RunMode::kTask, [&state](CallContext& call) -> Answer {
    ArgReader args(call);
    const uint64_t timeout_ms = args.u64("timeoutMs");
    const std::shared_ptr<ProgressSink> progress = args.channel("progress");
    if (!args.ok()) return args.refusal();
    return exchange(state, kDumpWord, timeout_ms, progress.get());
  });

  table.add("serial_target_command", RunMode::kTask, [&state](CallContext& call) -> Answer {
    ArgReader args(call);
    const std::string word = args.string("command");
    if (!args.ok()) return args.refusal();
    if (!is_target_command_word(word)) return make_error(kUnsupportedTargetCommand);
    return exchange(state, word, kTargetCommandTimeoutMs, nullptr);
  });
}

}  // namespace celqor
