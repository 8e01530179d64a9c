#include "tcp/tcp_commands.h"

namespace celqor {

void register_tcp_commands(CommandTable& /*table*/, TcpState& /*state*/) {}

}  // namespace celqor
