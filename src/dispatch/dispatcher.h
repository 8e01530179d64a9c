#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/command.h"
#include "base/platform.h"
#include "base/worker_pool.h"

namespace celqor {

// One call as a transport delivers it.
struct Call {
  std::string command;
  Request request;
  std::shared_ptr<Platform> platform;
};

// Receives the one answer of a call. For "task" commands it runs on a worker thread.
using Reply = std::function<void(Answer)>;

// "Command {} not found": the transport's answer when command_dispatcher declines a call.
std::string command_not_found_text(std::string_view command);

// Routes one call. Answers false (and leaves `reply` uncalled) when the name is not in the table.
// Otherwise answers true and calls `reply` exactly once: before returning for a "main" command,
// from a worker of `pool` for a "task" command (or before returning, with an error text, when the
// pool cannot start a thread for it). A handler that throws is answered with an error text; no call
// is left unanswered while the process lives.
bool command_dispatcher(const CommandTable& table, WorkerPool& pool, Call call, Reply reply);

}  // namespace celqor
