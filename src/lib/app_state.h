#pragma once

#include <utility>

#include "dwarf/dwarf_state.h"
#include "file_watch/file_watch_state.h"
#include "serial/serial_state.h"
#include "tcp/tcp_state.h"
#include "updates/updates_state.h"

namespace celqor {

// The managed states, created before the first command can arrive and kept for the life of the
// process (members are constructed in this order).
struct AppState {
  AppState() = default;
  // With the updater service's settings, for a host that runs it (the window).
  explicit AppState(UpdaterConfig updater) : updates(std::move(updater)) {}

  FileWatchState file_watch;
  SerialState serial;
  TcpState tcp;
  DwarfState dwarf;
  UpdatesState updates;
};

}  // namespace celqor
