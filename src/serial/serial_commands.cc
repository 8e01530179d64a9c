#include "serial/serial_commands.h"

namespace celqor {

void register_serial_commands(CommandTable& /*table*/, SerialState& /*state*/) {}

}  // namespace celqor
