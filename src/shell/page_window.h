#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace celqor::shell {

class AppScheme;
class TestHook;

// The window "main" and the web view showing the page. Filled in on the main thread before the
// event loop starts and never changed afterwards; both are owned by GTK (the window by its list of
// toplevels, the view by the window).
struct PageWindow {
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
};

// Whether the machine has a GPU render node (/dev/dri/renderD*) the web engine could draw with.
bool has_gpu_render_node();

// The web view: its own web context (data and cache under the application's id) with the app://
// scheme served by `scheme` and marked secure, the page bridge injected at document start in the
// top frame, hardened settings, the navigation policy and downloads. `test` is null in normal
// runs. `gpu` is has_gpu_render_node(): without one the engine draws on the CPU. A terminated web
// process is fatal.
WebKitWebView* create_web_view(AppScheme& scheme, TestHook* test, bool gpu);

// The window "main" (title, default and minimum size, default icon) around `view`. Closing or
// destroying it ends the process at once (see exit_now).
GtkWindow* create_window(WebKitWebView* view);

// Loads the page's entry into the view: starts the web process. The view need not be in a window
// yet.
void load_page(WebKitWebView* view);

// Shows the window and the view in it.
void show_window(GtkWindow* window);

}  // namespace celqor::shell
