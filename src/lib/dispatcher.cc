/*
 * Looks up a command and runs its handler, on the calling thread for kMain and on the pool
 * otherwise, passing the result to reply. False means the name is unknown and reply was not
 * called.
 */
#include "lib/dispatcher.h"

#include <exception>
#include <new>

namespace celqor {
namespace {

Answer run_handler(const CommandSpec& spec, Call& call) {
  CallContext context{call.command, call.request, *call.platform};
  // bad_alloc is also a std::exception, so its clause must come first.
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
  // The task keeps a pointer into the table, so the table must outlive it.
  pool.submit([spec, call = std::move(call), reply = std::move(reply)]() mutable {
    reply(run_handler(*spec, call));
  });
  return true;
}

}  // namespace celqor
