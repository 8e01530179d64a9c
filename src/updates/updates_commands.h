#pragma once

#include "base/command.h"
#include "updates/updates_state.h"

namespace celqor {

// Adds updates_get_policy and updates_set_policy (main thread; small file reads and writes),
// updates_verify_offline_bundle, which runs on a worker (reading and hashing an installer of up to
// 4 GiB must not freeze the window, and the page only awaits its answer), and, when `state` holds
// the updater's settings, the updater service's commands (updater_service.h).
void register_updates_commands(CommandTable& table, UpdatesState& state);

// The offline-bundle key compiled into this build (bare base64 minisign public key).
std::string_view builtin_offline_bundle_key();

}  // namespace celqor
