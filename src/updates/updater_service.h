#pragma once

#include "base/command.h"
#include "updates/updater.h"

namespace celqor {

// The updater configuration compiled into this build: endpoint, updater key, version "1.0.0", this
// platform's manifest key and the running program file.
UpdaterConfig builtin_updater_config();

// Adds the updater service's commands, run on workers:
//   updater_check: no arguments; answers null (no newer version) or the update descriptor
//     {"id":N,"version":..,"currentVersion":..,"date":..|null,"body":..|null}.
//   updater_download_and_install: `update` (a descriptor from updater_check) and `onEvent` (a
//     channel of Started/Progress/Finished events); answers null once the verified update is in
//     place. Only the descriptor's id is used: the address and signature are the ones the check
//     fetched from the endpoint, never values sent back by the caller.
void register_updater_service_commands(CommandTable& table);
void register_updater_service_commands(CommandTable& table, UpdaterConfig config);

}  // namespace celqor
