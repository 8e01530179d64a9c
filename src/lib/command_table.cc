/*
 * Builds the back end's command table by letting each command group add its own entries, handing
 * the stateful groups their own member of AppState.
 */
#include "lib/command_table.h"

#include "dwarf/dwarf_commands.h"
#include "file_watch/file_watch_commands.h"
#include "protocol/protocol_commands.h"
#include "rpc/rpc_commands.h"
#include "serial/serial_commands.h"
#include "stream_decoder/stream_decoder_commands.h"
#include "tcp/tcp_commands.h"
#include "updates/updates_commands.h"

namespace celqor {

// The state must outlive the returned table, since link handlers capture references into it.
CommandTable build_command_table(AppState& state) {
  CommandTable table;
  register_stream_decoder_commands(table);
  register_protocol_commands(table);
  register_tcp_commands(table, state.tcp);
  register_serial_commands(table, state.serial);
  register_rpc_commands(table);
  register_dwarf_commands(table, state.dwarf);
  register_file_watch_commands(table, state.file_watch);
  register_updates_commands(table, state.updates);
  return table;
}

}  // namespace celqor
