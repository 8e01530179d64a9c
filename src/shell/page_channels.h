#pragma once

#include <cstdint>
#include <memory>

#include "base/platform.h"
#include "shell/page_window.h"

namespace celqor::shell {

// The page's progress channel `id` (chosen by the page's bridge). post() may be called from any
// thread; each message carries a sequence number from 0 and is delivered on the main thread as a
// JSON string literal the page parses (never evaluated as script). When the last holder lets go,
// the channel's end tells the page how many messages there were, so it can put them in order.
std::shared_ptr<ProgressSink> open_page_channel(const PageWindow& page, uint64_t id);

}  // namespace celqor::shell
