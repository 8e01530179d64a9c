/*
 * Hands a closure to GLib's default main context.
 */
#include "shell/main_thread.h"

#include <glib.h>

#include <utility>

namespace celqor::shell {

void on_main_thread(std::function<void()> fn) {
  // The heap copy outlives this call when the job is queued; the destroy notify deletes it after
  // its run.
  auto* job = new std::function<void()>(std::move(fn));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      job, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace celqor::shell
