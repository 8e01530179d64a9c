#pragma once

#include "base/guarded.h"

namespace celqor {

// The cache of loaded ELF images behind one mutex, held only to look up or insert.
struct DwarfCache {};
using DwarfState = Guarded<DwarfCache>;

}  // namespace celqor
