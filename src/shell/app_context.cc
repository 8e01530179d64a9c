/*
 * Decompresses the embedded page on a thread of its own and hands the result over at the end. The
 * constructor starts the thread, build_context() leaves its outcome in the shared Job, and
 * finish() joins before reading it. That join is the only synchronization, so the result must not
 * be touched earlier. Errors travel as a Result, and finish() turns them into a process exit.
 */
#include "shell/app_context.h"

#include <pthread.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/os_error.h"
#include "base/result.h"
#include "shell/process_exit.h"

namespace celqor::shell {
namespace {

constexpr size_t kContextStackBytes = 8u * 1024 * 1024;

Result<AppContext> build_context() {
  AppContext context{embedded_assets(), {}};
  const EmbeddedAsset* index = find_asset(context.assets, "/index.html");
  if (index == nullptr) return make_error("the embedded page has no index.html");
  context.contents.reserve(context.assets.size());
  for (const EmbeddedAsset& asset : context.assets) {
    auto bytes = decompress_asset(asset);
    if (!bytes) return std::move(bytes).take_error();
    // Appended in the order of the assets, since content_of() finds the bytes by the asset's
    // index.
    context.contents.push_back(std::move(*bytes));
  }
  return context;
}

}  // namespace

struct ContextBuild::Job {
  pthread_t thread{};
  bool joinable = false;  // the thread runs or has ended, and is not joined yet
  std::optional<Result<AppContext>> result;
};

// Uses pthreads directly because std::thread cannot set a stack size. The job is on the heap, so
// its address stays fixed for the thread.
ContextBuild::ContextBuild() : job_(std::make_unique<Job>()) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int rc = pthread_attr_setstacksize(&attr, kContextStackBytes);
  if (rc == 0) {
    rc = pthread_create(
        &job_->thread, &attr,
        [](void* data) -> void* {
          static_cast<Job*>(data)->result.emplace(build_context());
          return nullptr;
        },
        job_.get());
  }
  pthread_attr_destroy(&attr);
  if (rc != 0) fatal("unable to create thread with 8MiB stack: " + os_error_text(rc));
  job_->joinable = true;
}

// Normally finish() has joined the thread; one still running here would write to a destroyed job.
ContextBuild::~ContextBuild() {
  if (job_->joinable) pthread_join(job_->thread, nullptr);
}

AppContext ContextBuild::finish() {
  pthread_join(job_->thread, nullptr);
  job_->joinable = false;
  if (!job_->result || !job_->result->ok()) {
    fatal("failed to build the generated application context: " +
          (job_->result ? job_->result->error() : std::string("no context produced")));
  }
  // Moves the context out of the job, so a second call would find nothing usable.
  return std::move(*job_->result).value();
}

}  // namespace celqor::shell
