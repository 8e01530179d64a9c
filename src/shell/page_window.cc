/*
 * Builds the web view and its window, then loads the page into them. create_web_view sets up the
 * context, bridge script and settings first, because the view receives them at construction.
 * create_window then takes the view in, and show_page needs both, through PageWindow. Closing the
 * window or losing the web process ends the whole program, so there is no path that rebuilds
 * either one.
 */
#include "shell/page_window.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "config/app_config.h"
#include "shell/app_scheme.h"
#include "shell/downloads.h"
#include "shell/g_ref.h"
#include "shell/navigation_policy.h"
#include "shell/process_exit.h"
#include "shell/startup_marks.h"
#include "shell/window_icon.h"

namespace celqor::shell {

// The page bridge script (src/shell/bridge.js), embedded at build time.
extern const std::string_view kBridgeScript;

// Looks for a render node by file name: "renderD128" counts, "card0" does not.
bool has_gpu_render_node() {
  std::error_code ec;
  // With the error code passed in, a missing or unreadable /dev/dri gives an empty range instead
  // of an exception, so the answer is false.
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
    if (entry.path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

WebKitWebView* create_web_view(AppScheme& scheme, TestHook* test, bool gpu) {
  g_set_prgname(std::string(config::kPackageName).c_str());
  g_set_application_name(std::string(config::kProductName).c_str());

  // Data and cache get directories named after the application identifier under the user's own
  // base directories, which keeps the engine's files apart from other programs'.
  const std::string app_id(config::kAppIdentifier);
  const GRef<gchar> data_dir(g_build_filename(g_get_user_data_dir(), app_id.c_str(), nullptr));
  const GRef<gchar> cache_dir(g_build_filename(g_get_user_cache_dir(), app_id.c_str(), nullptr));
  const GRef<WebKitWebsiteDataManager> data(webkit_website_data_manager_new(
      "base-data-directory", data_dir.get(), "base-cache-directory", cache_dir.get(), nullptr));
  const GRef<WebKitWebContext> context(
      webkit_web_context_new_with_website_data_manager(data.get()));

  // Done before any view exists on this context, so the scheme and the download handling are in
  // place when show_page starts the first load.
  scheme.register_on(context.get());
  connect_downloads(context.get());

  const GRef<WebKitUserContentManager> content(webkit_user_content_manager_new());
  // Injection at document start puts the bridge in place before the page's own scripts run, and
  // only in the top frame. The copy to std::string supplies the terminating null that a
  // string_view does not promise.
  const GRef<WebKitUserScript> bridge(webkit_user_script_new(
      std::string(kBridgeScript).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(content.get(), bridge.get());

  const GRef<WebKitSettings> settings(webkit_settings_new());
  if (!gpu) {
    // Without a GPU the engine's accelerated path runs on a software GL driver, which costs about
    // 120 MiB per web process and is slower than its CPU renderer.
    webkit_settings_set_hardware_acceleration_policy(settings.get(),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  webkit_settings_set_enable_developer_extras(settings.get(), config::kDeveloperTools);
  // Stops scripts from opening windows without a user action; new windows that are still asked for
  // reach the navigation policy, which ignores them.
  webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);

  // The view is a floating widget: the window it is put in takes it.
  auto* view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(), "settings",
                                   settings.get(), "user-content-manager", content.get(), nullptr));

  connect_navigation_policy(view, test);
  g_signal_connect(
      view, "web-process-terminated",
      G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer) {
        // Only the memory limit gets its own message; a crash and other endings share the second
        // one.
        fatal_run(reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                      ? "the web view's process exceeded its memory limit"
                      : "the web view's process terminated");
      }),
      nullptr);
  return view;
}

GtkWindow* create_window(WebKitWebView* view) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_set_name(window, std::string(config::kWindowLabel).c_str());
  gtk_window_set_title(GTK_WINDOW(window), std::string(config::kWindowTitle).c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), config::kWindowWidth, config::kWindowHeight);
  // Zero-initialized, and GDK_HINT_MIN_SIZE below tells GTK that only the two minimum fields are
  // meaningful.
  GdkGeometry hints{};
  hints.min_width = config::kWindowMinWidth;
  hints.min_height = config::kWindowMinHeight;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  const GRef<GdkPixbuf> icon(window_icon());
  gtk_window_set_default_icon(icon.get());
  // Closing the window ends the process at once (see exit_now), before anything is torn down.
  g_signal_connect(window, "delete-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean { exit_now(0); }),
                   nullptr);
  // Covers a window destroyed from code, which does not send "delete-event".
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { exit_now(0); }),
                   nullptr);
  // The container takes over the view's floating reference, so the view needs no separate release
  // here.
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  return GTK_WINDOW(window);
}

void show_page(const PageWindow& page) {
  // Only starts the load, which proceeds while the window is being shown; the first mark therefore
  // records the request, not a finished page.
  webkit_web_view_load_uri(page.view, std::string(config::kPageEntry).c_str());
  mark_startup(StartupMark::kPageRequested);
  gtk_widget_show_all(GTK_WIDGET(page.window));
  mark_startup(StartupMark::kWindowShown);
}

}  // namespace celqor::shell
