/*
 * Finds a call's command in the table and has its handler run, either right here or as a job on
 * the worker pool. Both ways go through one wrapper that turns a thrown exception into an error
 * answer, so a failing handler still produces a reply.
 */
#include "dispatch/dispatcher.h"

#include <exception>
#include <new>

namespace celqor {
namespace {

Answer run_handler(const CommandSpec& spec, Call& call) {
  CallContext context{call.command, call.request, *call.platform};
  try {
    return spec.handler(context);
  } catch (const std::bad_alloc&) {
    return make_error("out of memory while running command " + call.command);
  } catch (const std::exception& e) {
    return make_error("command " + call.command + " failed: " + e.what());
  } catch (...) {
    return make_error("command " + call.command + " failed");
  }
}

}  // namespace

std::string command_not_found_text(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

bool command_dispatcher(const CommandTable& table, WorkerPool& pool, Call call, Reply reply) {
  const CommandSpec* spec = table.find(call.command);
  if (!spec) return false;
  if (spec->mode == RunMode::kMain) {
    reply(run_handler(*spec, call));
    return true;
  }
  // The reply is shared with the job so that a job the pool cannot start is still answered.
  auto shared_reply = std::make_shared<Reply>(std::move(reply));
  // Copied before `call` is moved into the job, because the error text below still needs the name.
  const std::string command = call.command;
  Status submitted = pool.submit([spec, call = std::move(call), shared_reply]() mutable {
    (*shared_reply)(run_handler(*spec, call));
  });
  // submit() fails only after taking the job back off its queue, so this reply cannot be a second
  // one.
  if (!submitted) {
    (*shared_reply)(
        make_error("command " + command + " could not be started: " + submitted.error()));
  }
  return true;
}

}  // namespace celqor
