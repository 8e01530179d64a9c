#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "base/command.h"
#include "base/platform.h"
#include "base/worker_pool.h"
#include "shell/ipc_body.h"
#include "shell/ipc_pieces.h"

namespace celqor::shell {

struct PendingCall;

// The command calls of the page (POST app://localhost/ipc/<command>): reads each request body on
// the main loop without blocking it (capped by its kind, see ipc_route.h), turns it into the
// command's request, dispatches it through `table` and answers the request exactly once, from the
// main thread, with the command's answer, a refusal (400, 413, 503) or "Command … not found"
// (500). Long bodies travel in pieces both ways (ipc_pieces.h), within one bound on the bytes held
// for them. Main thread only; the caller has already checked that the request comes from the
// embedded page.
class IpcCalls {
 public:
  IpcCalls(const CommandTable& table, WorkerPool& pool, std::shared_ptr<Platform> platform)
      : table_(table), pool_(pool), platform_(std::move(platform)) {}

  void start_call(WebKitURISchemeRequest* request, std::string command);
  // Answers the next piece of the held answer `id`, or 404 when none is held under it.
  void answer_piece(WebKitURISchemeRequest* request, uint64_t id);
  // Follows the pages `view` shows: when it shows a new one, what the one before left held is
  // forgotten, and answers to its calls are no longer held.
  void follow_page(WebKitWebView* view);

 private:
  static void read_body(std::unique_ptr<PendingCall> call);
  void add_piece(std::unique_ptr<PendingCall> call);
  void forget_upload(const PendingCall& call);
  void dispatch(std::unique_ptr<PendingCall> call);
  void finish_answer(WebKitURISchemeRequest* request, AnswerBody out, uint64_t page);
  void page_changed();

  const CommandTable& table_;
  WorkerPool& pool_;
  std::shared_ptr<Platform> platform_;
  HeldBytes held_;
  Uploads uploads_{held_};
  HeldAnswers answers_{held_};
  uint64_t page_ = 0;  // counts the pages the view has shown
};

}  // namespace celqor::shell
