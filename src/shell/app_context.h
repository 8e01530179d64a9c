#pragma once

#include <span>

#include "shell/assets.h"

namespace celqor::shell {

// What the window needs, built and checked before the event loop starts: the embedded page, with
// an index.html and every file decompressing to its recorded size.
struct AppContext {
  std::span<const EmbeddedAsset> assets;
};

// Builds the context on a thread with an 8 MiB stack and waits for it. A failure is fatal (the
// process exits with kFatalExitStatus).
AppContext build_context_on_thread();

}  // namespace celqor::shell
