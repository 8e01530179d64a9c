#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <utility>

#include "base/guarded.h"
#include "updates/updater.h"

namespace celqor {

// The releases found by updater_check, under the ids handed to the page (the first id is 1).
struct CheckedReleases {
  uint64_t last_id = 0;
  std::map<uint64_t, UpdateRelease> releases;
};

// The updates module's state. The update policy lives in its file alone; what is kept between calls
// is the updater service's: its settings, and the releases its checks found.
struct UpdatesState {
  UpdatesState() = default;
  explicit UpdatesState(UpdaterConfig updater_config) : updater(std::move(updater_config)) {}

  // The updater service's settings; empty in a host that runs no updater service (the headless
  // harness), whose table then has no updater commands.
  const std::optional<UpdaterConfig> updater;
  Guarded<CheckedReleases> checked;
};

}  // namespace celqor
