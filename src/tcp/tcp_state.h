#pragma once

#include <memory>
#include <optional>

#include "base/guarded.h"
#include "tcp/tcp_link.h"

namespace celqor {

// The one TCP link: a shared handle to one mutex (with a poisoned mark) around the optional open
// stream. A link command takes a copy of the handle and holds the mutex for its whole run, so
// commands on the link run one at a time and a disconnect waits for a running capture. Empty means
// not connected.
struct TcpState {
  using Link = Guarded<std::optional<TcpStream>>;
  std::shared_ptr<Link> link = std::make_shared<Link>();
};

}  // namespace celqor
