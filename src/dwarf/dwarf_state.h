#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "base/guarded.h"

namespace celqor {

// The bytes of one loaded image, shared by the cache and every request using them, never modified.
using ImageBytes = std::shared_ptr<const std::vector<uint8_t>>;

// The most recently used loaded images under numeric handles. Handles start at 1 and are never
// given out twice; at most kCapacity images are kept, the least recently used dropped first. The
// cache hands out references, never copies; an evicted image lives on while a request still holds
// it.
class DwarfCache {
 public:
  static constexpr size_t kCapacity = 4;

  // Stores the image under a new handle (evicting the least recently used beyond capacity) and
  // answers the handle.
  uint64_t insert(ImageBytes bytes);
  // The image under `handle`, made the most recently used; nullptr when not cached.
  ImageBytes get(uint64_t handle);

  size_t size() const { return entries_.size(); }

 private:
  std::deque<std::pair<uint64_t, ImageBytes>> entries_;  // least recently used first
  uint64_t next_handle_ = 0;                             // the last handle given out
};

// The cache behind one mutex, held only to look up or insert, never while parsing.
using DwarfState = Guarded<DwarfCache>;

}  // namespace celqor
