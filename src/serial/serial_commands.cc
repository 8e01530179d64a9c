/*
 * Registers the serial commands. Listing is handled here in full: enumerate the ports, describe
 * them, order them and answer JSON. The other commands come from the shared
 * register_link_commands, for which SerialLink supplies the argument checks, the texts and the
 * steps that open the port and run an exchange on it.
 */
#include "serial/serial_commands.h"

#include <exception>
#include <string>
#include <utility>

#include "base/ascii.h"
#include "base/json_args.h"
#include "link/link_commands.h"
#include "link/link_exchange.h"
#include "serial/port_list.h"
#include "serial/serial_port.h"

namespace celqor {
namespace {

// The serial link's commands: connect takes `portName` and `baudRate`; a capture's time-out is
// checked before the link is looked at; the port stays open whatever happens.
struct SerialLink {
  using Io = SerialPort;
  struct Target {
    std::string port_name;
    uint32_t baud_rate;
  };
  static constexpr std::string_view kPrefix = "serial";
  static constexpr std::string_view kPoisoned = "Serial connection state is poisoned";
  static constexpr std::string_view kWorkerFailed = "Serial worker failed: ";
  static constexpr std::string_view kNotConnected = "Serial port is not connected";
  static constexpr std::string_view kAlreadyConnected =
      "Disconnect the current serial port before connecting";

  static Result<Target> connect_target(ArgReader& args) {
    std::string port_name = args.string("portName");
    const uint32_t baud_rate = args.u32("baudRate");
    // Both arguments are read before this check, so it covers either one being refused, and the
    // values are not used until it has passed.
    if (!args.ok()) return args.refusal();
    // Trimming serves the blank test only. A name such as " /dev/ttyS0 " passes and is later
    // opened with its blanks, which normally ends in a "No such file" error.
    if (baud_rate == 0 || trim_ascii(port_name).empty()) {
      return make_error("A serial port and nonzero baud rate are required");
    }
    return Target{std::move(port_name), baud_rate};
  }
  static Result<Io> open(const Target& target) {
    Result<SerialPort> opened = SerialPort::open(target.port_name, target.baud_rate);
    if (!opened) return make_error("Cannot open " + target.port_name + ": " + opened.error());
    return opened;
  }
  static Status check_timeout(uint64_t timeout_ms) {
    if (!capture_timeout_in_range(timeout_ms)) {
      return make_error("Serial capture timeout must be between 100 and 10000 ms");
    }
    return {};
  }
  static Result<std::vector<uint8_t>> exchange(Io& port, std::string_view word, uint64_t timeout_ms,
                                               ProgressSink* progress) {
    return exchange_port(port, word, timeout_ms, progress);
  }
  static bool drops_link(std::string_view) { return false; }
};

}  // namespace

void register_serial_commands(CommandTable& table, SerialState& state) {
  table.add("serial_list_ports", RunMode::kTask, [](CallContext&) -> Answer {
    // Two kinds of failure get different texts: an error returned by the enumeration, and an
    // exception, such as a failed allocation, thrown by any step in this block.
    try {
      Result<std::vector<ListedPort>> listed = enumerate_serial_ports();
      if (!listed) return make_error("Cannot enumerate serial ports: " + listed.error());
      std::vector<PortInfo> ports;
      ports.reserve(listed->size());
      for (const ListedPort& port : *listed) ports.push_back(describe_port(port));
      // Must follow describe_port, which sets the probe type that the order is based on.
      order_ports(ports);
      return port_list_json(ports);
    } catch (const std::exception& e) {
      return make_error(std::string("Serial enumeration worker failed: ") + e.what());
    }
  });

  register_link_commands<SerialLink>(table, state);
}

}  // namespace celqor
