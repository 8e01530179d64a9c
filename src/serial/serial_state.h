#pragma once

#include <optional>

#include "base/guarded.h"

namespace celqor {

// The one serial link: an optional open port behind one mutex, held for a whole link command.
struct SerialConnection {};
using SerialState = Guarded<std::optional<SerialConnection>>;

}  // namespace celqor
