#include "protocol/protocol_commands.h"

namespace celqor {

void register_protocol_commands(CommandTable& /*table*/) {}

}  // namespace celqor
