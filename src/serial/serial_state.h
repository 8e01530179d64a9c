#pragma once

#include <memory>
#include <optional>

#include "base/guarded.h"
#include "serial/serial_port.h"

namespace celqor {

// The one serial link: a shared handle to one mutex (with a poisoned mark) around the optional
// open port. A link command takes a copy of the handle and holds the mutex for its whole run, so
// serial commands run one at a time and a disconnect waits for a running capture. No failure
// empties it: the port stays open until serial_disconnect.
struct SerialState {
  using Link = Guarded<std::optional<SerialPort>>;
  std::shared_ptr<Link> link = std::make_shared<Link>();
};

}  // namespace celqor
