#pragma once

#include <memory>
#include <optional>

#include "base/guarded.h"

namespace celqor {

// The one TCP link: an optional open connection behind one mutex, held for a whole link command.
struct TcpConnection {};
using TcpState = Guarded<std::optional<TcpConnection>>;

}  // namespace celqor
