#pragma once

#include <span>
#include <string>
#include <vector>

#include "shell/assets.h"

namespace celqor::shell {

// What the window needs, built and checked before the event loop starts: the embedded page, with
// an index.html and every file decompressing to its recorded size. The files are decompressed here
// once and served from `contents` for the rest of the process.
struct AppContext {
  std::span<const EmbeddedAsset> assets;
  std::vector<std::string> contents;  // contents[i]: assets[i] decompressed

  // The bytes served for `asset`, one of `assets`.
  const std::string& content_of(const EmbeddedAsset& asset) const {
    return contents[static_cast<size_t>(&asset - assets.data())];
  }
};

// Builds the context on a thread with an 8 MiB stack and waits for it. A failure is fatal (the
// process exits with kFatalExitStatus).
AppContext build_context_on_thread();

}  // namespace celqor::shell
