#include "dwarf/dwarf_state.h"

namespace celqor {

uint64_t DwarfCache::insert(ImageBytes bytes) {
  const uint64_t handle = ++next_handle_;
  entries_.emplace_back(handle, std::move(bytes));
  while (entries_.size() > kCapacity) entries_.pop_front();
  return handle;
}

ImageBytes DwarfCache::get(uint64_t handle) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->first != handle) continue;
    auto entry = std::move(*it);
    entries_.erase(it);
    entries_.push_back(std::move(entry));
    return entries_.back().second;
  }
  return nullptr;
}

}  // namespace celqor
