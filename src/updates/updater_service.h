#pragma once

#include "base/command.h"
#include "base/guarded.h"
#include "updates/updater.h"
#include "updates/updates_state.h"

namespace celqor {

// The updater configuration compiled into this build: endpoint, updater key, version "1.0.0", this
// platform's manifest key and the running program file.
UpdaterConfig builtin_updater_config();

// The updater service's commands, run on workers (register_updates_commands adds them when the
// state holds the updater's settings):
//   updater_check: no arguments; answers null (no newer version) or the update descriptor
//     {"id":N,"version":..,"currentVersion":..,"date":..|null,"body":..|null}.
//   updater_download_and_install: `update` (a descriptor from updater_check) and `onEvent` (a
//     channel of Started/Progress/Finished events); answers null once the verified update is in
//     place. Only the descriptor's id is used: the address and signature are the ones the check
//     fetched from the endpoint, never values sent back by the caller.
Answer updater_check(const UpdaterConfig& config, Guarded<CheckedReleases>& checked);
Answer updater_download_and_install(CallContext& call, const UpdaterConfig& config,
                                    Guarded<CheckedReleases>& checked);

}  // namespace celqor
