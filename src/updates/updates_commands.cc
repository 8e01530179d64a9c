#include "updates/updates_commands.h"

namespace celqor {

void register_updates_commands(CommandTable& /*table*/) {}

}  // namespace celqor
