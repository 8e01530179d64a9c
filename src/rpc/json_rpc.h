#pragma once

#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace celqor {

// Limits of one exchange. The answer line is bounded in time as a whole (not per read) and in size,
// so a peer that trickles bytes cannot hold the caller or its memory.
struct RpcLimits {
  std::chrono::milliseconds connect_timeout{1500};
  std::chrono::milliseconds write_timeout{2000};
  std::chrono::milliseconds read_deadline{2000};
  size_t max_line_bytes = size_t{1} << 20;
};

// A parsed socket address literal.
struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;
};

// "a.b.c.d:port" or "[ipv6]:port"; no name is resolved, and a text holding a NUL byte is no
// literal. Fails with the parser's reason.
Result<SocketAddress> parse_socket_address(std::string_view text);

// The request line: {"id":1,"jsonrpc":"2.0","method":..,"params":..} and a line feed. `params_json`
// is compact JSON text; nullopt (or "null") sends {}.
std::string build_rpc_request(std::string_view method,
                              const std::optional<std::string>& params_json);

// The JSON text of the answer's "result" (or "null"), from one answer line. Fails with
// "Invalid JSON-RPC response: {}" or "Target RPC error: {}".
Result<std::string> interpret_rpc_answer(std::string_view line);

// One JSON-RPC 2.0 call over a fresh TCP connection to host:port: one request line, one answer
// line, then the socket is closed. Answers the JSON text of the result.
Result<std::string> send_tcp_rpc(std::string_view host, uint16_t port, std::string_view method,
                                 const std::optional<std::string>& params_json,
                                 const RpcLimits& limits = {});

}  // namespace celqor
