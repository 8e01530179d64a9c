#pragma once

#include "link/link_state.h"
#include "tcp/tcp_link.h"

namespace celqor {

// The one TCP link (see LinkState). A failure showing the connection is gone empties it.
using TcpState = LinkState<TcpStream>;

}  // namespace celqor
