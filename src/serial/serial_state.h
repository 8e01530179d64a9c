#pragma once

#include "link/link_state.h"
#include "serial/serial_port.h"

namespace celqor {

// The one serial link (see LinkState). No failure empties it: the port stays open until
// serial_disconnect.
using SerialState = LinkState<SerialPort>;

}  // namespace celqor
