#pragma once

#include <memory>
#include <optional>

#include "base/guarded.h"

namespace celqor {

// The state of one link over its open transport `Io` (a TCP stream, a serial port): a shared handle
// to one mutex (with a poisoned mark) around the optional open transport; empty means not
// connected. A link command takes a copy of the handle and holds the mutex for its whole run, so
// commands on one link run one at a time and a disconnect waits for a running capture.
template <class Io>
struct LinkState {
  using Link = Guarded<std::optional<Io>>;
  std::shared_ptr<Link> link = std::make_shared<Link>();
};

}  // namespace celqor
