#pragma once

namespace celqor {

// How a look-up over a DebugContext uses the readers that parse its units.
enum class ReaderUse {
  kKeep,     // what is parsed stays with the context for later look-ups
  kRelease,  // one pass: what a unit's look-ups parsed may be dropped once they are answered
};

}  // namespace celqor
