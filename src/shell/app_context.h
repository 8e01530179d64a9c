#pragma once

#include <memory>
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

// Builds the context on a thread with an 8 MiB stack, started on construction, so that the caller
// can go on with the rest of the start-up (the display, the web view, the page's load) meanwhile.
// finish() waits for it; a failure is fatal (the process exits with kFatalExitStatus). finish() is
// called exactly once, on the thread that made the build.
class ContextBuild {
 public:
  ContextBuild();
  ContextBuild(const ContextBuild&) = delete;
  ContextBuild& operator=(const ContextBuild&) = delete;
  ~ContextBuild();

  AppContext finish();

 private:
  struct Job;
  std::unique_ptr<Job> job_;
};

}  // namespace celqor::shell
