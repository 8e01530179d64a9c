#pragma once

#include <cstdint>
#include <filesystem>
#include <map>

#include "base/guarded.h"

namespace celqor {

// The watched-file table: selection id -> picked path, and the last id given out (first id is 1).
struct WatchTable {
  std::map<uint64_t, std::filesystem::path> paths;
  uint64_t last_id = 0;
};
using FileWatchState = Guarded<WatchTable>;

}  // namespace celqor
