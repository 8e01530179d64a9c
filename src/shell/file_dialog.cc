/*
 * Lets a worker thread ask the user for a file. The worker posts a closure that builds and shows
 * the dialog on the main thread, then sleeps on a condition variable; the response handler stores
 * the choice in a shared record and wakes it. A test answer goes through the same dialog and
 * handler, with only the user's click replaced.
 */
#include "shell/file_dialog.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

#include "shell/g_ref.h"
#include "shell/main_thread.h"

namespace celqor::shell {

Result<std::optional<std::filesystem::path>> pick_file_with_dialog(
    const PageWindow& page, const FileFilter& filter, std::optional<std::string> test_answer) {
  // The dialog runs on the main thread while this worker waits; waiting there would deadlock.
  if (g_main_context_is_owner(g_main_context_default())) {
    return make_error("the file dialog cannot be opened from the main thread");
  }
  struct Pick {
    std::mutex mutex;
    std::condition_variable done_cv;
    // The condition the worker waits for, guarded by the mutex: it covers an answer that arrives
    // before the wait begins as well as a spurious wake-up.
    bool done = false;
    std::optional<std::filesystem::path> path;
    // Set by the posted closure and read by the response handler, both on the main thread, so it
    // needs no lock.
    std::optional<std::string> test_answer;  // see kTestPickVariable
  };
  auto pick = std::make_shared<Pick>();
  // The closure carries only a pointer. The caller's `page` is still there when it runs, because
  // this function does not return before the dialog is answered.
  const PageWindow* shown = &page;
  on_main_thread([shown, pick, filter, answer = std::move(test_answer)] {
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        "Open", shown->window, GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", "_Cancel");
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    GtkFileFilter* file_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(file_filter, filter.name.c_str());
    for (const std::string& ext : filter.extensions) {
      // Extensions match in any case ("*.[eE][lL][fF]").
      std::string pattern = "*.";
      for (char c : ext) {
        const char lo = g_ascii_tolower(c), up = g_ascii_toupper(c);
        // A character without case is kept as it is: "7z" gives "*.7[zZ]".
        if (lo == up) {
          pattern += c;
        } else {
          pattern += std::string("[") + lo + up + "]";
        }
      }
      gtk_file_filter_add_pattern(file_filter, pattern.c_str());
    }
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), file_filter);
    // A C signal can carry only a raw pointer, so the handler's share of the record sits on the
    // heap and is deleted with the closure.
    auto* held = new std::shared_ptr<Pick>(pick);
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
          // The dialog's own reference, created with it, goes with its one answer.
          const GRef<GtkNativeDialog> answered(d);
          auto& p = *static_cast<std::shared_ptr<Pick>*>(data);
          std::optional<std::filesystem::path> path;
          // The test's path stands in for the chooser's file only on acceptance; a cancelled
          // dialog leaves the path empty either way.
          if (response == GTK_RESPONSE_ACCEPT && p->test_answer) {
            path = std::filesystem::path(*p->test_answer);
          } else if (response == GTK_RESPONSE_ACCEPT) {
            if (const GRef<gchar> name(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d))); name) {
              path = std::filesystem::path(name.get());
            }
          }
          {
            // The lock is released before the notify, so the woken worker can take it at once.
            std::lock_guard<std::mutex> lock(p->mutex);
            p->path = std::move(path);
            p->done = true;
          }
          p->done_cv.notify_all();
        }),
        held, [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<Pick>*>(data); },
        GConnectFlags(0));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
    if (answer) {
      // Test hook: the shown dialog is answered as if the user had picked this file (or cancelled).
      pick->test_answer = *answer;
      // Emitting the signal by hand does not hide the dialog, so that is done first. The handler
      // gives up the dialog's own reference, so `dialog` must not be used after the emit.
      gtk_native_dialog_hide(GTK_NATIVE_DIALOG(dialog));
      g_signal_emit_by_name(dialog, "response",
                            answer->empty() ? GTK_RESPONSE_CANCEL : GTK_RESPONSE_ACCEPT);
    }
  });
  std::unique_lock<std::mutex> lock(pick->mutex);
  pick->done_cv.wait(lock, [&] { return pick->done; });
  return pick->path;
}

}  // namespace celqor::shell
