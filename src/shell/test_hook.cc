/*
 * Runs a test script inside the real page and ends the process with its outcome. The environment
 * decides whether a hook exists; attach() then connects it to the view, and the first finished
 * load starts run_script(). The script's result is printed, a screenshot is taken if asked for,
 * and exit_after_downloads() holds the exit back until the expected downloads have ended. The
 * callbacks receive the hook as a plain pointer, which stays valid because run() never destroys
 * the Shell holding it.
 */
#include "shell/test_hook.h"

#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <utility>

#include "shell/g_ref.h"
#include "shell/process_exit.h"
#include "shell/shell_app.h"
#include "shell/test_window_commands.h"
#include "test_commands/test_commands.h"

namespace celqor::shell {
namespace {

// See TestHook::attach. The observer stops at the first content; the frames use
// requestAnimationFrame, which runs before the engine paints each frame.
constexpr char kStartupProbe[] = R"js((() => {
  const marks = {};
  Object.defineProperty(window, "__celqorStartup", { value: marks });
  const observer = new MutationObserver(() => {
    const root = document.getElementById("root");
    if (!root || !root.firstChild) return;
    observer.disconnect();
    marks.firstRender = performance.now();
    requestAnimationFrame(() => {
      marks.firstFrame = performance.now();
      requestAnimationFrame(() => { marks.firstPaint = performance.now(); });
    });
  });
  observer.observe(document, { childList: true, subtree: true });
})();)js";

// Answers one of the page's file inputs with `pick`, or cancels it when that is empty.
void answer_file_chooser(WebKitFileChooserRequest* request, const std::string& pick) {
  if (pick.empty()) {
    webkit_file_chooser_request_cancel(request);
  } else {
    const gchar* files[] = {pick.c_str(), nullptr};
    webkit_file_chooser_request_select_files(request, files);
  }
}

}  // namespace

// A variable that is set but empty counts as no request. run() also asks this before any hook
// exists, to enable the start-up marks ahead of the first one.
bool TestHook::requested() {
  const char* script = std::getenv(kTestScriptVariable);
  return script != nullptr && *script != '\0';
}

// Called while the Shell is being constructed, when the page's view is still null, so nothing here
// may use the view.
std::unique_ptr<TestHook> TestHook::from_environment(const PageWindow& page) {
  if (!requested()) return nullptr;
  const char* script = std::getenv(kTestScriptVariable);
  const char* shot = std::getenv(kTestScreenshotVariable);
  const char* pick = std::getenv(kTestPickVariable);
  // The two optional variables treat empty text differently: an empty screenshot path means no
  // screenshot, while an empty pick is kept because it means cancelling the dialog.
  return std::unique_ptr<TestHook>(
      new TestHook(page, script, shot && *shot ? std::optional<std::string>(shot) : std::nullopt,
                   pick ? std::optional<std::string>(pick) : std::nullopt));
}

void TestHook::register_commands(CommandTable& table) {
  testing::register_test_commands(table);
  register_window_test_commands(table, page_);
}

// Has to run before load_page(): the probe is injected only into documents that start loading
// afterwards, and the load handlers must be connected before the first load can finish or fail.
void TestHook::attach(WebKitWebView* view) {
  const GRef<WebKitUserScript> probe(
      webkit_user_script_new(kStartupProbe, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view),
                                         probe.get());
  if (pick_) {
    // The page's own file inputs are answered like the native dialog: with the picked path, or
    // cancelled when it is empty.
    g_signal_connect(view, "run-file-chooser",
                     G_CALLBACK(+[](WebKitWebView*, WebKitFileChooserRequest* request,
                                    gpointer self) -> gboolean {
                       answer_file_chooser(request, *static_cast<TestHook*>(self)->pick_);
                       // TRUE tells the engine that the request is handled, so it opens no dialog
                       // of its own.
                       return TRUE;
                     }),
                     this);
  }
  g_signal_connect(view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self_ptr) {
                     auto* self = static_cast<TestHook*>(self_ptr);
                     // Later navigations finish too; started_ limits the script to the first
                     // finished load.
                     if (event != WEBKIT_LOAD_FINISHED || self->started_) return;
                     self->started_ = true;
                     self->run_script();
                   }),
                   this);
  g_signal_connect(view, "load-failed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                  gpointer self) -> gboolean {
                     // Only while the page has not loaded yet (refused navigations and downloads
                     // later also end in load-failed).
                     if (!static_cast<TestHook*>(self)->started_) {
                       std::fprintf(stderr, "test script: loading %s failed: %s\n", uri,
                                    error ? error->message : "unknown error");
                       // The engine reports a failed load as finished as well, so leaving here
                       // also keeps the script from starting on an error page.
                       exit_now(1);
                     }
                     return FALSE;
                   }),
                   this);
  g_signal_connect(webkit_web_view_get_context(view), "download-started",
                   G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer self) {
                     // "finished" follows "failed" too, so it counts every download once.
                     g_signal_connect(download, "finished",
                                      G_CALLBACK(+[](WebKitDownload*, gpointer data) {
                                        auto* hook = static_cast<TestHook*>(data);
                                        // Counted before the check below, so the last awaited
                                        // download itself triggers the exit. A pending status
                                        // exists only once the script is done; until then
                                        // downloads are merely counted.
                                        ++hook->downloads_ended_;
                                        if (hook->pending_exit_)
                                          hook->exit_after_downloads(*hook->pending_exit_);
                                      }),
                                      self);
                   }),
                   this);
}

// Called when the script is done and again after each later download. With two downloads asked for
// and one ended, the first call stores the status and starts the timer; the second download then
// brings the count to two, and the process exits with the stored status.
void TestHook::exit_after_downloads(int status) {
  if (downloads_ended_ >= downloads_asked_) exit_now(status);
  // Keeps one timer for the whole wait: a download that ends while others are still running does
  // not extend the ten seconds.
  if (pending_exit_) return;
  pending_exit_ = status;
  g_timeout_add_seconds(
      10,
      [](gpointer) -> gboolean {
        std::fprintf(stderr, "test script: a download did not finish\n");
        // Running out of time exits with 1, whatever status was pending.
        exit_now(1);
      },
      nullptr);
}

// Returns as soon as the script has been handed to the page; the outcome arrives later in the
// callback, on the main loop.
void TestHook::run_script() {
  std::ifstream in(script_, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read test script %s\n", script_.c_str());
    exit_now(1);
  }
  const std::string script(std::istreambuf_iterator<char>(in), {});
  // The file is the body of an async function, run once the bridge reports the page ready. Its
  // result is serialised by the page itself, so keys keep their order.
  const std::string body = "await window.__CELQOR__.ready;\nconst result = await (async () => {\n" +
                           script +
                           "\n})();\nreturn JSON.stringify(result === undefined ? null : result);";
  // The null world name selects the page's own script world, where window.__CELQOR__ is visible.
  webkit_web_view_call_async_javascript_function(
      page_.view, body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr,
      "celqor-test-script.js", nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* self = static_cast<TestHook*>(data);
        GRef<GError> error;
        const GRef<JSCValue> value(webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, error.out()));
        // No value means that the script threw, its promise was rejected or it did not compile.
        if (!value) {
          std::fprintf(stderr, "test script failed: %s\n", error ? error->message : "unknown");
          exit_now(1);
        }
        // JSON.stringify gives undefined for a function, for example, so the value may not be a
        // string; "null" is printed then, as for a script that returns nothing.
        const GRef<gchar> json(jsc_value_is_string(value.get()) ? jsc_value_to_string(value.get())
                                                                : nullptr);
        // Printed before the screenshot is attempted, so a failed screenshot still leaves the
        // result on standard output, with exit status 1.
        std::printf("%s\n", json ? json.get() : "null");
        if (!self->screenshot_) return self->exit_after_downloads(0);
        webkit_web_view_get_snapshot(
            self->page_.view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
            [](GObject* view, GAsyncResult* res, gpointer data) {
              auto* hook = static_cast<TestHook*>(data);
              GRef<GError> err;
              const GRef<cairo_surface_t> surface(
                  webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), res, err.out()));
              // Either step can fail: without a surface err holds the engine's message, but a
              // failed PNG write leaves it unset, hence the fallback text.
              if (!surface ||
                  cairo_surface_write_to_png(surface.get(), hook->screenshot_->c_str()) !=
                      CAIRO_STATUS_SUCCESS) {
                std::fprintf(stderr, "cannot save the screenshot: %s\n",
                             err ? err->message : "write failed");
                exit_now(1);
              }
              hook->exit_after_downloads(0);
            },
            self);
      },
      this);
}

}  // namespace celqor::shell
