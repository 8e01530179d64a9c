/*
 * Keeps loaded images in a deque whose back is the newest: insert and get both place an entry
 * there, so trimming the front evicts the one unused for longest.
 */
#include "dwarf/dwarf_state.h"

namespace celqor {

bool LoadedImage::release_idle_context() {
  // with_context holds mutex_ through opening and work, so a blocking lock would stall the caller
  // behind that whole request.
  std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock() || !parsed_) return false;
  parsed_.reset();
  return true;
}

uint64_t DwarfCache::insert(ImageBytes bytes) {
  const uint64_t handle = ++next_handle_;
  entries_.emplace_back(handle, std::make_shared<LoadedImage>(std::move(bytes)));
  while (entries_.size() > kCapacity) entries_.pop_front();
  return handle;
}

std::shared_ptr<LoadedImage> DwarfCache::get(uint64_t handle) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->first != handle) continue;
    auto entry = std::move(*it);
    entries_.erase(it);
    entries_.push_back(std::move(entry));
    return entries_.back().second;
  }
  return nullptr;
}

std::vector<std::shared_ptr<LoadedImage>> DwarfCache::images() const {
  std::vector<std::shared_ptr<LoadedImage>> out;
  out.reserve(entries_.size());
  for (const auto& entry : entries_) out.push_back(entry.second);
  return out;
}

}  // namespace celqor
