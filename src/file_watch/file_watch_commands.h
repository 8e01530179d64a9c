#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/command.h"
#include "base/platform.h"
#include "file_watch/file_watch_state.h"

namespace celqor {

// Adds select_watch_file, read_watch_file (both on workers) and release_watch_file (main thread).
void register_file_watch_commands(CommandTable& table, FileWatchState& state);

// The handlers behind the commands, answering compact JSON or one error text.

// Opens the platform's dialog for `kind` ("elf" or "snapshot") and files the chosen path under a
// new id: a SelectedFile, or null when the dialog was cancelled. Blocks; never on the main thread.
Answer select_watch_file(Platform& platform, FileWatchState& state, std::string_view kind);
// The selection's FileContent, or null when its revision equals `previous_revision`.
Answer read_watch_file(FileWatchState& state, uint64_t id,
                       const std::optional<std::string>& previous_revision);
// Forgets a selection; null also when the id is unknown.
Answer release_watch_file(FileWatchState& state, uint64_t id);

}  // namespace celqor
