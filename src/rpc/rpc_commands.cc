#include "rpc/rpc_commands.h"

namespace celqor {

void register_rpc_commands(CommandTable& /*table*/) {}

}  // namespace celqor
