#include "tcp/tcp_commands.h"

#include <string>

#include "link/link_commands.h"
#include "tcp/tcp_link.h"

namespace celqor {
namespace {

// The TCP link's commands: connect takes an `endpoint` ("host:port"); the exchange checks the
// time-out itself, after the link; a failure showing the connection is gone drops the link.
struct TcpLink {
  using Io = TcpStream;
  using Target = std::string;  // the endpoint text
  static constexpr std::string_view kPrefix = "tcp";
  static constexpr std::string_view kPoisoned = "TCP connection state is poisoned";
  static constexpr std::string_view kWorkerFailed = "TCP worker failed: ";
  static constexpr std::string_view kNotConnected = "TCP socket is not connected";
  static constexpr std::string_view kAlreadyConnected =
      "Disconnect the current TCP target before connecting";

  static Result<Target> connect_target(ArgReader& args) {
    std::string endpoint = args.string("endpoint");
    if (!args.ok()) return args.refusal();
    return endpoint;
  }
  static Result<Io> open(const Target& endpoint) { return connect_stream(endpoint); }
  static Status check_timeout(uint64_t) { return {}; }
  static Result<std::vector<uint8_t>> exchange(Io& stream, std::string_view word,
                                               uint64_t timeout_ms, ProgressSink* progress) {
    return exchange_stream(stream, word, timeout_ms, progress != nullptr, progress);
  }
  static bool drops_link(std::string_view error) { return is_fatal_socket_error(error); }
};

}  // namespace

void register_tcp_commands(CommandTable& table, TcpState& state) {
  register_link_commands<TcpLink>(table, state);
}

}  // namespace celqor
