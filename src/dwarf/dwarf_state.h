#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/guarded.h"
#include "base/result.h"
#include "dwarf/debug_context.h"

namespace celqor {

// The bytes of one loaded image, shared by the cache and every request using them, never modified.
using ImageBytes = std::shared_ptr<const std::vector<uint8_t>>;

// One loaded image: its bytes and, from its first resolution on, the DWARF context parsed from
// them, kept until the image itself is dropped (or its memory is reclaimed for another image).
// Requests on one image take turns on its context; requests on different images run in parallel.
class LoadedImage {
 public:
  explicit LoadedImage(ImageBytes bytes) : bytes_(std::move(bytes)) {}
  LoadedImage(const LoadedImage&) = delete;
  LoadedImage& operator=(const LoadedImage&) = delete;

  const ImageBytes& bytes() const { return bytes_; }

  // Runs work(const ElfFile&, DebugContext* /*null without DWARF*/) over the image's kept context,
  // opening it first (open_debug_image, with `reclaim`) when none is kept, and answers its result.
  // A failed open answers open_debug_image's error and keeps nothing; work that throws drops the
  // context it was using.
  template <class Work>
  auto with_context(const ReclaimDwarfMemory& reclaim, Work&& work)
      -> Result<std::invoke_result_t<Work, const ElfFile&, DebugContext*>> {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!parsed_) {
      auto opened = open_debug_image(*bytes_, reclaim);
      if (!opened) return std::move(opened).take_error();
      parsed_.emplace(std::move(opened).value());
    }
    try {
      return work(std::as_const(parsed_->file), parsed_->context.get());
    } catch (...) {
      parsed_.reset();
      throw;
    }
  }

  // Drops the kept context unless a request is using it now; true when one was dropped.
  bool release_idle_context();

 private:
  const ImageBytes bytes_;  // declared first: the context holds views into it
  std::mutex mutex_;
  std::optional<DebugImage> parsed_;  // guarded by mutex_
};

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
  std::shared_ptr<LoadedImage> get(uint64_t handle);
  // Every cached image, in no particular order and without changing the order.
  std::vector<std::shared_ptr<LoadedImage>> images() const;

  size_t size() const { return entries_.size(); }

 private:
  std::deque<std::pair<uint64_t, std::shared_ptr<LoadedImage>>> entries_;  // least recent first
  uint64_t next_handle_ = 0;  // the last handle given out
};

// The cache behind one mutex, held only to look up or insert, never while parsing or resolving.
using DwarfState = Guarded<DwarfCache>;

}  // namespace celqor
