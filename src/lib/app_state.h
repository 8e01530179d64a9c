#pragma once

#include "dwarf/dwarf_state.h"
#include "file_watch/file_watch_state.h"
#include "serial/serial_state.h"
#include "tcp/tcp_state.h"

namespace celqor {

// The managed states, created before the first command can arrive and kept for the life of the
// process (members are constructed in this order).
struct AppState {
  FileWatchState file_watch;
  SerialState serial;
  TcpState tcp;
  DwarfState dwarf;
};

}  // namespace celqor
