#include "file_watch/file_watch_commands.h"

namespace celqor {

void register_file_watch_commands(CommandTable& /*table*/, FileWatchState& /*state*/) {}

}  // namespace celqor
