/*
 * Adds commands to the table that let a test script act on the page's window or read from it.
 * Those marked `kMain` start their work, or read a value, and answer straight away. The screenshot
 * is a `kTask`: it hands the snapshot to the main thread and blocks until the callback there
 * reports the outcome.
 */
#include "shell/test_window_commands.h"

#include <cairo.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "base/json_args.h"
#include "shell/g_ref.h"
#include "shell/main_thread.h"
#include "shell/startup_marks.h"

namespace celqor::shell {

// The handlers keep the address of `page` and read its window and view at each call, so it must
// outlive the table.
void register_window_test_commands(CommandTable& table, const PageWindow& page) {
  const PageWindow* shown = &page;
  table.add("test_close_window", RunMode::kMain, [shown](CallContext&) -> Answer {
    // Queued as an idle source, so the handler can return its answer before the close begins.
    g_idle_add(
        [](gpointer window) -> gboolean {
          gtk_window_close(GTK_WINDOW(window));
          return G_SOURCE_REMOVE;
        },
        shown->window);
    return null_answer();
  });
  // Runs the page's `window.__celqorTestClick` from a script the shell evaluates, which the web
  // engine treats as user input: a click the page forwards to a file input opens its chooser as a
  // user's click does, however long the test script has run (a script's own gesture expires after
  // about a second). Answers at once; the page sees the function cleared once it has run.
  table.add("test_user_click", RunMode::kMain, [shown](CallContext&) -> Answer {
    // Cleared before the call, so a click function that leaves a new one there does not lose it.
    // The braces scope `run`, which lets the script be evaluated again without redeclaring a
    // constant.
    static constexpr char kRun[] =
        "{ const run = window.__celqorTestClick; window.__celqorTestClick = null; "
        "if (run) run(); }";
    webkit_web_view_evaluate_javascript(shown->view, kRun, -1, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
    return null_answer();
  });
  table.add("test_startup_marks", RunMode::kMain,
            [](CallContext&) -> Answer { return Payload(startup_marks().json()); });
  table.add("test_resize_window", RunMode::kMain, [shown](CallContext& call) -> Answer {
    ArgReader args(call);
    const uint32_t width = args.u32("width");
    const uint32_t height = args.u32("height");
    if (!args.ok()) return args.refusal();
    // This only requests the size; the answer does not wait for the new layout.
    gtk_window_resize(shown->window, static_cast<gint>(width), static_cast<gint>(height));
    return null_answer();
  });
  table.add("test_screenshot", RunMode::kTask, [shown](CallContext& call) -> Answer {
    ArgReader args(call);
    std::string path = args.string("path");
    if (!args.ok()) return args.refusal();
    struct Shot {
      std::mutex mutex;
      std::condition_variable done_cv;
      bool done = false;
      std::string error;
      std::string path;
    };
    // Shared by the waiting task and the snapshot callback, so it lasts until both have let go.
    auto shot = std::make_shared<Shot>();
    shot->path = std::move(path);
    WebKitWebView* view = shown->view;
    on_main_thread([view, shot] {
      webkit_web_view_get_snapshot(
          view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
          [](GObject* source, GAsyncResult* res, gpointer data) {
            // Takes back the heap-allocated pointer passed as user data. Declared first, it is
            // destroyed last, after the lock below has released the mutex inside the `Shot`.
            auto held =
                std::unique_ptr<std::shared_ptr<Shot>>(static_cast<std::shared_ptr<Shot>*>(data));
            Shot& s = **held;
            GRef<GError> err;
            GRef<cairo_surface_t> surface(
                webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), res, err.out()));
            std::string error;
            if (!surface) {
              error = err ? err->message : "snapshot failed";
            } else if (cairo_surface_write_to_png(surface.get(), s.path.c_str()) !=
                       CAIRO_STATUS_SUCCESS) {
              error = "cannot write " + s.path;
            }
            surface.reset();
            err.reset();
            std::lock_guard lock(s.mutex);
            s.error = std::move(error);
            s.done = true;
            s.done_cv.notify_all();
          },
          new std::shared_ptr<Shot>(shot));
    });
    std::unique_lock lock(shot->mutex);
    // The predicate covers a callback that finished before the wait began, as well as spurious
    // wake-ups.
    shot->done_cv.wait(lock, [&] { return shot->done; });
    if (!shot->error.empty()) return make_error(shot->error);
    return null_answer();
  });
}

}  // namespace celqor::shell
