#include "shell/shell_app.h"

#include <cairo.h>
#include <fcntl.h>
#include <gtk/gtk.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <array>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/envelope.h"
#include "base/json_args.h"
#include "base/json_writer.h"
#include "base/os_error.h"
#include "base/worker_pool.h"
#include "config/app_config.h"
#include "lib/app_state.h"
#include "lib/command_table.h"
#include "lib/config_dir.h"
#include "lib/dispatcher.h"
#include "shell/assets.h"
#include "shell/download_name.h"
#include "shell/ipc_body.h"
#include "shell/ipc_route.h"
#include "shell/service_commands.h"
#include "updates/updater_service.h"

namespace celqor::shell {

// The page bridge script (src/shell/bridge.js), embedded at build time.
extern const std::string_view kBridgeScript;

namespace {

constexpr size_t kContextStackBytes = 8u * 1024 * 1024;
constexpr gsize kBodyChunk = 1u << 20;

// Ends the process now. Commands still running on workers (a capture waiting on its link, a file
// dialog) are abandoned: nothing joins them and no destructor runs.
[[noreturn]] void exit_now(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(status);
}

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  exit_now(kFatalExitStatus);
}

[[noreturn]] void fatal_run(const std::string& description) {
  fatal("error while running " + std::string(config::kProductName) +
        " application: " + description);
}

// Whether the machine has a GPU render node (/dev/dri/renderD*) the web engine could draw with.
bool has_gpu_render_node() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
    if (entry.path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

// Runs `fn` on the main thread (at once when already there).
void on_main_thread(std::function<void()> fn) {
  auto* job = new std::function<void()>(std::move(fn));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      job, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// The default window icon: 32 x 32 RGBA (4096 bytes of pixels), drawn once from this description: a
// teal ring on a transparent ground with a pulse line across it.
GdkPixbuf* window_icon() {
  constexpr int kSize = 32;
  static std::array<guint8, kSize* kSize* 4> pixels = [] {
    std::array<guint8, kSize * kSize * 4> px{};
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        const double dx = x - 15.5, dy = y - 15.5;
        const double r = std::sqrt(dx * dx + dy * dy);
        const bool ring = r >= 11.5 && r <= 14.5;
        const int pulse_y = (x >= 9 && x < 14)    ? 16 - (x - 9) * 2
                            : (x >= 14 && x < 19) ? 8 + (x - 14) * 4
                                                  : 16;
        const bool pulse = r < 11.5 && std::abs(y - pulse_y) <= 1;
        guint8* p = &px[(y * kSize + x) * 4];
        if (ring || pulse) {
          p[0] = 0x3f;
          p[1] = 0xb6;
          p[2] = 0xa8;
          p[3] = 0xff;
        }
      }
    }
    return px;
  }();
  return gdk_pixbuf_new_from_data(pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, kSize, kSize,
                                  kSize * 4, nullptr, nullptr);
}

// ---------------------------------------------------------------------------------------------
// The application context: what the window needs, built and checked before the event loop starts.

struct AppContext {
  std::span<const EmbeddedAsset> assets;
};

Result<AppContext> build_context() {
  AppContext context{embedded_assets()};
  const EmbeddedAsset* index = find_asset(context.assets, "/index.html");
  if (index == nullptr) return make_error("the embedded page has no index.html");
  for (const EmbeddedAsset& asset : context.assets) {
    auto bytes = decompress_asset(asset);
    if (!bytes) return std::move(bytes).take_error();
  }
  return context;
}

// Builds the context on a thread with an 8 MiB stack and waits for it.
AppContext build_context_on_thread() {
  struct Job {
    std::optional<Result<AppContext>> result;
  } job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int rc = pthread_attr_setstacksize(&attr, kContextStackBytes);
  pthread_t thread{};
  if (rc == 0) {
    rc = pthread_create(
        &thread, &attr,
        [](void* data) -> void* {
          static_cast<Job*>(data)->result.emplace(build_context());
          return nullptr;
        },
        &job);
  }
  pthread_attr_destroy(&attr);
  if (rc != 0) fatal("unable to create thread with 8MiB stack: " + os_error_text(rc));
  pthread_join(thread, nullptr);
  if (!job.result || !job.result->ok()) {
    fatal("failed to build the generated application context: " +
          (job.result ? job.result->error() : std::string("no context produced")));
  }
  return std::move(*job.result).value();
}

// ---------------------------------------------------------------------------------------------

class Shell;

// A progress channel of the page. Messages carry a sequence number from 0 so that the page can
// put them in order; the channel's end tells the page how many there were.
class PageChannel : public ProgressSink {
 public:
  PageChannel(Shell& shell, uint64_t id) : shell_(shell), id_(id) {}
  ~PageChannel() override;
  void post(std::string json) override;

 private:
  Shell& shell_;
  const uint64_t id_;
  std::mutex mutex_;
  uint64_t next_seq_ = 0;
};

class ShellPlatform : public Platform {
 public:
  explicit ShellPlatform(Shell& shell) : shell_(shell) {}
  Result<std::shared_ptr<ProgressSink>> open_channel(std::string_view label_json) override;
  Result<std::optional<std::filesystem::path>> pick_file(const FileFilter& filter) override;
  std::optional<std::filesystem::path> config_dir() override {
    return user_config_dir(config::kAppIdentifier);
  }

 private:
  Shell& shell_;
};

// One command call from the page whose body is being read.
struct PendingCall {
  Shell* shell = nullptr;
  WebKitURISchemeRequest* request = nullptr;  // owned reference
  GInputStream* stream = nullptr;             // owned reference; null when there is no body
  std::string command;
  BodyKind kind = BodyKind::kJson;
  size_t cap = 0;
  std::string body;

  ~PendingCall() {
    if (stream) g_object_unref(stream);
    if (request) g_object_unref(request);
  }
};

class Shell {
 public:
  Shell(AppContext context, std::vector<std::string> argv)
      : context_(context), table_(build_command_table(state_)) {
    register_service_commands(services_, std::move(argv));
    register_updater_service_commands(services_);
    platform_ = std::make_shared<ShellPlatform>(*this);
  }

  void create_window();
  void start_test_hook(std::string script_path, std::optional<std::string> screenshot);

  GtkWindow* window() const { return GTK_WINDOW(window_); }
  const std::optional<std::string>& test_pick() const { return test_pick_; }

  // Delivers a channel message (or the channel's end) to the page. Main thread only.
  void deliver(uint64_t channel, uint64_t seq, const std::string& json);
  void close_channel(uint64_t channel, uint64_t count);

 private:
  static void on_app_request(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  void start_download(WebKitPolicyDecision* decision);
  void test_exit(int status);
  static void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer self);
  static gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer);
  static gboolean on_test_file_chooser(WebKitWebView*, WebKitFileChooserRequest* request,
                                       gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);

  void serve_asset(WebKitURISchemeRequest* request, std::string_view path);
  void start_call(WebKitURISchemeRequest* request, std::string command);
  static void read_body(std::unique_ptr<PendingCall> call);
  void dispatch(std::unique_ptr<PendingCall> call);
  bool caller_is_page(WebKitURISchemeRequest* request) const;
  void run_test_script();

  AppContext context_;
  AppState state_;
  CommandTable table_;
  CommandTable services_;
  WorkerPool pool_;
  std::shared_ptr<ShellPlatform> platform_;

  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;

  std::optional<std::string> test_script_;
  std::optional<std::string> test_screenshot_;
  std::optional<std::string> test_pick_;
  bool test_started_ = false;
  // Downloads the page asked for and downloads ended; the test hook exits only when they match.
  unsigned downloads_asked_ = 0;
  unsigned downloads_ended_ = 0;
  std::optional<int> pending_exit_;
};

// ---------------------------------------------------------------------------------------------
// Answers.

void finish(WebKitURISchemeRequest* request, guint status, std::string body,
            std::string_view content_type, std::string_view csp = {}, bool bytes_answer = false) {
  const gsize size = body.size();
  auto* owned = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, std::string(content_type).c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  if (!csp.empty()) {
    soup_message_headers_append(headers, "Content-Security-Policy", std::string(csp).c_str());
  }
  if (bytes_answer) soup_message_headers_append(headers, kBytesAnswerHeader, kBytesAnswerValue);
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void finish_text(WebKitURISchemeRequest* request, guint status, std::string text) {
  finish(request, status, std::move(text), "text/plain; charset=utf-8");
}

// ---------------------------------------------------------------------------------------------

PageChannel::~PageChannel() {
  uint64_t count;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    count = next_seq_;
  }
  Shell* shell = &shell_;
  const uint64_t id = id_;
  on_main_thread([shell, id, count] { shell->close_channel(id, count); });
}

void PageChannel::post(std::string json) {
  uint64_t seq;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    seq = next_seq_++;
  }
  Shell* shell = &shell_;
  const uint64_t id = id_;
  on_main_thread([shell, id, seq, json = std::move(json)] { shell->deliver(id, seq, json); });
}

Result<std::shared_ptr<ProgressSink>> ShellPlatform::open_channel(std::string_view label_json) {
  const auto id = parse_channel_id(label_json);
  if (!id) return make_error("invalid channel " + std::string(label_json));
  return std::shared_ptr<ProgressSink>(std::make_shared<PageChannel>(shell_, *id));
}

Result<std::optional<std::filesystem::path>> ShellPlatform::pick_file(const FileFilter& filter) {
  // The dialog runs on the main thread while this worker waits; waiting there would deadlock.
  if (g_main_context_is_owner(g_main_context_default())) {
    return make_error("the file dialog cannot be opened from the main thread");
  }
  struct Pick {
    std::mutex mutex;
    std::condition_variable done_cv;
    bool done = false;
    std::optional<std::filesystem::path> path;
    std::optional<std::string> test_answer;  // see kTestPickVariable
  };
  auto pick = std::make_shared<Pick>();
  Shell* shell = &shell_;
  on_main_thread([shell, pick, filter] {
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        "Open", shell->window(), GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", "_Cancel");
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    GtkFileFilter* file_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(file_filter, filter.name.c_str());
    for (const std::string& ext : filter.extensions) {
      // Extensions match in any case ("*.[eE][lL][fF]").
      std::string pattern = "*.";
      for (char c : ext) {
        const char lo = g_ascii_tolower(c), up = g_ascii_toupper(c);
        if (lo == up) {
          pattern += c;
        } else {
          pattern += std::string("[") + lo + up + "]";
        }
      }
      gtk_file_filter_add_pattern(file_filter, pattern.c_str());
    }
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), file_filter);
    auto* held = new std::shared_ptr<Pick>(pick);
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
          auto& p = *static_cast<std::shared_ptr<Pick>*>(data);
          std::optional<std::filesystem::path> path;
          if (response == GTK_RESPONSE_ACCEPT && p->test_answer) {
            path = std::filesystem::path(*p->test_answer);
          } else if (response == GTK_RESPONSE_ACCEPT) {
            if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d))) {
              path = std::filesystem::path(name);
              g_free(name);
            }
          }
          {
            std::lock_guard<std::mutex> lock(p->mutex);
            p->path = std::move(path);
            p->done = true;
          }
          p->done_cv.notify_all();
          g_object_unref(d);
        }),
        held, [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<Pick>*>(data); },
        GConnectFlags(0));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
    if (const auto& answer = shell->test_pick()) {
      // Test hook: the shown dialog is answered as if the user had picked this file (or cancelled).
      pick->test_answer = *answer;
      gtk_native_dialog_hide(GTK_NATIVE_DIALOG(dialog));
      g_signal_emit_by_name(dialog, "response",
                            answer->empty() ? GTK_RESPONSE_CANCEL : GTK_RESPONSE_ACCEPT);
    }
  });
  std::unique_lock<std::mutex> lock(pick->mutex);
  pick->done_cv.wait(lock, [&] { return pick->done; });
  return pick->path;
}

// ---------------------------------------------------------------------------------------------

void Shell::create_window() {
  g_set_prgname(std::string(config::kPackageName).c_str());
  g_set_application_name(std::string(config::kProductName).c_str());

  const std::string app_id(config::kAppIdentifier);
  gchar* data_dir = g_build_filename(g_get_user_data_dir(), app_id.c_str(), nullptr);
  gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), app_id.c_str(), nullptr);
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr);
  g_free(data_dir);
  g_free(cache_dir);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);

  const std::string scheme(config::kPageScheme);
  // Secure, so that the page is a secure context (the digest service needs one).
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), &Shell::on_app_request, this,
                                         nullptr);
  g_signal_connect(context, "download-started", G_CALLBACK(&Shell::on_download_started), this);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitUserScript* bridge = webkit_user_script_new(
      std::string(kBridgeScript).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, bridge);
  webkit_user_script_unref(bridge);

  WebKitSettings* settings = webkit_settings_new();
  if (!has_gpu_render_node()) {
    // Without a GPU the engine's accelerated path runs on a software GL driver, which costs about
    // 120 MiB per web process and is slower than its CPU renderer.
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  webkit_settings_set_enable_developer_extras(settings, config::kDeveloperTools);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings",
                                       settings, "user-content-manager", content, nullptr));
  g_object_unref(settings);
  g_object_unref(content);
  g_object_unref(context);

  g_signal_connect(view_, "decide-policy", G_CALLBACK(&Shell::on_decide_policy), this);
  if (test_pick_) {
    // Under the test hook the page's own file inputs are answered like the native dialog: with the
    // picked path, or cancelled when it is empty.
    g_signal_connect(view_, "run-file-chooser", G_CALLBACK(&Shell::on_test_file_chooser), this);
  }
  g_signal_connect(view_, "load-changed", G_CALLBACK(&Shell::on_load_changed), this);
  g_signal_connect(view_, "load-failed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                  gpointer self) -> gboolean {
                     // Only the test hook cares, and only while its page has not loaded yet
                     // (refused navigations and downloads later also end in load-failed).
                     auto* shell = static_cast<Shell*>(self);
                     if (shell->test_script_ && !shell->test_started_) {
                       std::fprintf(stderr, "test script: loading %s failed: %s\n", uri,
                                    error ? error->message : "unknown error");
                       exit_now(1);
                     }
                     return FALSE;
                   }),
                   this);
  g_signal_connect(
      view_, "web-process-terminated",
      G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer) {
        fatal_run(reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                      ? "the web view's process exceeded its memory limit"
                      : "the web view's process terminated");
      }),
      nullptr);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_set_name(window_, std::string(config::kWindowLabel).c_str());
  gtk_window_set_title(GTK_WINDOW(window_), std::string(config::kWindowTitle).c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), config::kWindowWidth, config::kWindowHeight);
  GdkGeometry hints{};
  hints.min_width = config::kWindowMinWidth;
  hints.min_height = config::kWindowMinHeight;
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
  GdkPixbuf* icon = window_icon();
  gtk_window_set_default_icon(icon);
  g_object_unref(icon);
  // Closing the window ends the process at once (see exit_now), before anything is torn down.
  g_signal_connect(window_, "delete-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean { exit_now(0); }),
                   nullptr);
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { exit_now(0); }),
                   nullptr);

  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  webkit_web_view_load_uri(view_, std::string(config::kPageEntry).c_str());
  gtk_widget_show_all(window_);
}

// ---------------------------------------------------------------------------------------------
// app://localhost/

void Shell::on_app_request(WebKitURISchemeRequest* request, gpointer self_ptr) {
  auto* self = static_cast<Shell*>(self_ptr);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  const Route route =
      route_request(method ? method : "GET", webkit_uri_scheme_request_get_uri(request));
  switch (route.kind) {
    case Route::Kind::kAsset:
      self->serve_asset(request, route.target);
      return;
    case Route::Kind::kCommand:
      self->start_call(request, route.target);
      return;
    case Route::Kind::kBadMethod:
      finish_text(request, 405, "Method not allowed");
      return;
    case Route::Kind::kForeign:
      finish_text(request, 403, "Forbidden");
      return;
    case Route::Kind::kNotFound:
      finish_text(request, 404, "Not found");
      return;
  }
}

void Shell::serve_asset(WebKitURISchemeRequest* request, std::string_view path) {
  const EmbeddedAsset* asset = find_asset(context_.assets, path);
  if (asset == nullptr) return finish_text(request, 404, "Not found");
  auto bytes = decompress_asset(*asset);
  if (!bytes) return finish_text(request, 500, bytes.error());
  const std::string_view type = mime_type_for(asset->path);
  const bool document = asset->path == "/index.html";
  finish(request, 200, std::move(*bytes), type,
         document ? config::kContentSecurityPolicy : std::string_view());
}

// Only the embedded page, shown in our own web view, may call commands.
bool Shell::caller_is_page(WebKitURISchemeRequest* request) const {
  if (webkit_uri_scheme_request_get_web_view(request) != view_) return false;
  const char* shown = webkit_web_view_get_uri(view_);
  if (shown == nullptr || !is_page_uri(shown)) return false;
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    const char* origin = soup_message_headers_get_one(headers, "Origin");
    if (origin != nullptr && std::string_view(origin) != config::kPageOrigin) return false;
  }
  return true;
}

void Shell::start_call(WebKitURISchemeRequest* request, std::string command) {
  if (!caller_is_page(request)) {
    return finish_text(request, 403, "IPC calls are accepted only from the embedded page");
  }
  auto call = std::make_unique<PendingCall>();
  call->shell = this;
  call->request = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request));
  call->command = std::move(command);
  const char* type = nullptr;
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    type = soup_message_headers_get_one(headers, "Content-Type");
  }
  call->kind = body_kind_for(type ? type : "");
  call->cap = call->kind == BodyKind::kRaw ? kMaxRawBody : kMaxJsonBody + 1;
  call->stream = webkit_uri_scheme_request_get_http_body(request);
  if (call->stream == nullptr) return dispatch(std::move(call));
  read_body(std::move(call));
}

// Reads the body in chunks on the main loop (never blocking it) up to the call's cap.
void Shell::read_body(std::unique_ptr<PendingCall> call) {
  const gsize room = call->cap - call->body.size();
  const gsize chunk = room < kBodyChunk ? room : kBodyChunk;
  GInputStream* stream = call->stream;
  g_input_stream_read_bytes_async(
      stream, chunk, G_PRIORITY_DEFAULT, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<PendingCall> call(static_cast<PendingCall*>(data));
        GError* error = nullptr;
        GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
        if (bytes == nullptr) {
          const std::string text =
              std::string("Cannot read the IPC request body: ") + (error ? error->message : "");
          g_clear_error(&error);
          return finish_text(call->request, 400, text);
        }
        gsize size = 0;
        const auto* chunk_data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        call->body.append(chunk_data, size);
        g_bytes_unref(bytes);
        if (size != 0 && call->body.size() < call->cap) return read_body(std::move(call));
        // A JSON body that fills its cap may go on: refuse it rather than cut it. A raw body is
        // handed on at the cap; its command refuses anything that long.
        if (size != 0 && call->kind != BodyKind::kRaw) {
          return finish_text(call->request, 413, body_too_large_text(kMaxJsonBody));
        }
        Shell* shell = call->shell;
        shell->dispatch(std::move(call));
      },
      call.release());
}

void Shell::dispatch(std::unique_ptr<PendingCall> pending) {
  WebKitURISchemeRequest* request = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(pending->request));
  const std::string command = pending->command;
  Request body;
  switch (pending->kind) {
    case BodyKind::kRaw:
      body = Request::raw(std::move(pending->body));
      break;
    case BodyKind::kJson:
      body = Request::json(pending->body.empty() ? "{}" : std::move(pending->body));
      break;
    case BodyKind::kEnvelope: {
      auto decoded = decode_envelope(
          std::span(reinterpret_cast<const uint8_t*>(pending->body.data()), pending->body.size()));
      if (!decoded) {
        finish_text(request, 400, decoded.error());
        g_object_unref(request);
        return;
      }
      body = std::move(*decoded);
      break;
    }
  }
  pending.reset();

  // Answers are finished on the main thread; task commands answer from a worker. A large byte
  // buffer answer travels as bytes (its body is made here, off the main thread for task commands).
  auto reply = [request](Answer answer) {
    std::optional<AnswerBody> out;
    if (answer) out = answer_body(std::move(*answer));
    on_main_thread([request, answer = std::move(answer), out = std::move(out)]() mutable {
      if (out && out->bytes) {
        finish(request, 200, std::move(out->data), "application/octet-stream", {}, true);
      } else if (out) {
        finish(request, 200, std::move(out->data), "application/json");
      } else {
        finish_text(request, 500, answer.error());
      }
      g_object_unref(request);
    });
  };
  // The back end's table first, then the shell's services; the body is moved, never copied.
  const CommandTable& table = table_.find(command) != nullptr ? table_ : services_;
  if (command_dispatcher(table, pool_, Call{command, std::move(body), platform_}, reply)) return;
  finish_text(request, 500, command_not_found_text(command));
  g_object_unref(request);
}

// ---------------------------------------------------------------------------------------------
// Navigation: the web view shows app://localhost and nothing else.

void Shell::start_download(WebKitPolicyDecision* decision) {
  ++downloads_asked_;
  webkit_policy_decision_download(decision);
}

gboolean Shell::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer self_ptr) {
  auto* self = static_cast<Shell*>(self_ptr);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      const std::string_view target = uri ? uri : "";
      const bool navigation = type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION;
      const char* frame_name = webkit_navigation_action_get_frame_name(action);
      const bool named_frame = frame_name != nullptr && *frame_name != '\0';
      if (navigation && is_page_uri(target)) {
        webkit_policy_decision_use(decision);
      } else if (navigation && !named_frame && is_page_content_uri(target)) {
        // The page saving something it made (an export): a download, never a new document. Only
        // the main frame saves: a navigation aimed at a named frame or a new window is refused,
        // and the content security policy keeps every frame inside the page from loading data:
        // or blob: content at all (such a load never reaches this decision).
        self->start_download(decision);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      const char* uri = webkit_uri_response_get_uri(
          webkit_response_policy_decision_get_response(response_decision));
      const bool main_frame =
          webkit_response_policy_decision_is_main_frame_main_resource(response_decision);
      if (uri != nullptr && is_page_uri(uri) &&
          webkit_response_policy_decision_is_mime_type_supported(response_decision)) {
        webkit_policy_decision_use(decision);
      } else if (uri != nullptr && main_frame && (is_page_uri(uri) || is_page_content_uri(uri))) {
        // The page saving something it made: a download, never a new document. A frame inside the
        // page never saves anything into the user's files.
        self->start_download(decision);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    default:
      webkit_policy_decision_ignore(decision);
      return TRUE;
  }
}

// ---------------------------------------------------------------------------------------------
// Downloads: saved into the user's download directory under the suggested name, made safe, never
// overwriting an existing file.

std::filesystem::path download_dir() {
  if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) return dir;
  return std::filesystem::path(g_get_home_dir()) / "Downloads";
}

void Shell::on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer self) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(&Shell::on_decide_destination),
                   nullptr);
  // "finished" follows "failed" too, so it counts every download once.
  g_signal_connect(download, "finished", G_CALLBACK(+[](WebKitDownload*, gpointer data) {
                     auto* shell = static_cast<Shell*>(data);
                     ++shell->downloads_ended_;
                     if (shell->pending_exit_) shell->test_exit(*shell->pending_exit_);
                   }),
                   self);
}

gboolean Shell::on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
  const std::filesystem::path dir = download_dir();
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  const std::string name = safe_file_name(suggested ? suggested : "");
  // Each candidate is reserved by creating it exclusively, so two downloads of the same name (or
  // a file appearing meanwhile) can never share a destination.
  const std::filesystem::path path =
      unique_destination(dir, name, [](const std::filesystem::path& candidate) {
        const int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) return true;
        close(fd);
        return false;
      });
  if (path.empty()) {
    webkit_download_cancel(download);
    return TRUE;
  }
  // The destination is the empty file reserved above; replacing it is ours to do.
  webkit_download_set_allow_overwrite(download, TRUE);
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  webkit_download_set_destination(download, uri ? uri : path.c_str());
  g_free(uri);
  auto* reserved = new std::string(path.string());
  g_signal_connect_data(
      download, "failed", G_CALLBACK(+[](WebKitDownload*, GError*, gpointer data) {
        const auto* p = static_cast<std::string*>(data);
        struct stat st {};
        if (stat(p->c_str(), &st) == 0 && st.st_size == 0) unlink(p->c_str());
      }),
      reserved, [](gpointer data, GClosure*) { delete static_cast<std::string*>(data); },
      GConnectFlags(0));
  return TRUE;
}

// ---------------------------------------------------------------------------------------------
// Channels.

void Shell::deliver(uint64_t channel, uint64_t seq, const std::string& json) {
  // The message travels as a JSON string literal that the page parses: nothing the back end posts
  // is ever evaluated as script.
  const std::string script = "window.__CELQOR__&&window.__CELQOR__.__deliver(" +
                             std::to_string(channel) + "," + std::to_string(seq) + "," +
                             json_quote(json) + ")";
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

void Shell::close_channel(uint64_t channel, uint64_t count) {
  const std::string script = "window.__CELQOR__&&window.__CELQOR__.__close(" +
                             std::to_string(channel) + "," + std::to_string(count) + ")";
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Test hook.

void Shell::start_test_hook(std::string script_path, std::optional<std::string> screenshot) {
  register_test_commands(services_);
  // "test_close_window": closes the window as the user's close button does (once the current
  // event is handled), for the check that closing never waits for commands in flight.
  services_.add("test_close_window", RunMode::kMain, [this](CallContext&) -> Answer {
    g_idle_add(
        [](gpointer window) -> gboolean {
          gtk_window_close(GTK_WINDOW(window));
          return G_SOURCE_REMOVE;
        },
        window_);
    return null_answer();
  });
  // "test_resize_window" {width, height}: the window's size, for looking at the page at more than
  // one size in one run.
  services_.add("test_resize_window", RunMode::kMain, [this](CallContext& call) -> Answer {
    ArgReader args(call);
    const uint32_t width = args.u32("width");
    const uint32_t height = args.u32("height");
    if (!args.ok()) return args.refusal();
    gtk_window_resize(GTK_WINDOW(window_), static_cast<gint>(width), static_cast<gint>(height));
    return null_answer();
  });
  // "test_screenshot" {path}: saves what the web view shows now as a PNG; answers once written.
  services_.add("test_screenshot", RunMode::kTask, [this](CallContext& call) -> Answer {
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
    auto shot = std::make_shared<Shot>();
    shot->path = std::move(path);
    WebKitWebView* view = view_;
    on_main_thread([view, shot] {
      webkit_web_view_get_snapshot(
          view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
          [](GObject* source, GAsyncResult* res, gpointer data) {
            auto held =
                std::unique_ptr<std::shared_ptr<Shot>>(static_cast<std::shared_ptr<Shot>*>(data));
            Shot& s = **held;
            GError* err = nullptr;
            cairo_surface_t* surface =
                webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), res, &err);
            std::string error;
            if (surface == nullptr) {
              error = err ? err->message : "snapshot failed";
            } else if (cairo_surface_write_to_png(surface, s.path.c_str()) !=
                       CAIRO_STATUS_SUCCESS) {
              error = "cannot write " + s.path;
            }
            if (surface) cairo_surface_destroy(surface);
            g_clear_error(&err);
            std::lock_guard lock(s.mutex);
            s.error = std::move(error);
            s.done = true;
            s.done_cv.notify_all();
          },
          new std::shared_ptr<Shot>(shot));
    });
    std::unique_lock lock(shot->mutex);
    shot->done_cv.wait(lock, [&] { return shot->done; });
    if (!shot->error.empty()) return make_error(shot->error);
    return null_answer();
  });
  if (const char* pick = std::getenv(kTestPickVariable)) test_pick_ = pick;
  test_script_ = std::move(script_path);
  test_screenshot_ = std::move(screenshot);
}

gboolean Shell::on_test_file_chooser(WebKitWebView*, WebKitFileChooserRequest* request,
                                     gpointer self_ptr) {
  const std::string& pick = *static_cast<Shell*>(self_ptr)->test_pick_;
  if (pick.empty()) {
    webkit_file_chooser_request_cancel(request);
  } else {
    const gchar* files[] = {pick.c_str(), nullptr};
    webkit_file_chooser_request_select_files(request, files);
  }
  return TRUE;
}

void Shell::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self_ptr) {
  auto* self = static_cast<Shell*>(self_ptr);
  if (event != WEBKIT_LOAD_FINISHED || !self->test_script_ || self->test_started_) return;
  self->test_started_ = true;
  self->run_test_script();
}

// Exits once every download the page started has ended (at most 10 s later).
void Shell::test_exit(int status) {
  if (downloads_ended_ >= downloads_asked_) exit_now(status);
  if (pending_exit_) return;
  pending_exit_ = status;
  g_timeout_add_seconds(
      10,
      [](gpointer) -> gboolean {
        std::fprintf(stderr, "test script: a download did not finish\n");
        exit_now(1);
      },
      nullptr);
}

void Shell::run_test_script() {
  std::ifstream in(*test_script_, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read test script %s\n", test_script_->c_str());
    exit_now(1);
  }
  const std::string script(std::istreambuf_iterator<char>(in), {});
  // The file is the body of an async function, run once the bridge reports the page ready. Its
  // result is serialised by the page itself, so keys keep their order.
  const std::string body = "await window.__CELQOR__.ready;\nconst result = await (async () => {\n" +
                           script +
                           "\n})();\nreturn JSON.stringify(result === undefined ? null : result);";
  webkit_web_view_call_async_javascript_function(
      view_, body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr,
      "celqor-test-script.js", nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* self = static_cast<Shell*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, &error);
        if (value == nullptr) {
          std::fprintf(stderr, "test script failed: %s\n", error ? error->message : "unknown");
          g_clear_error(&error);
          exit_now(1);
        }
        char* json = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
        std::printf("%s\n", json ? json : "null");
        g_free(json);
        g_object_unref(value);
        if (!self->test_screenshot_) return self->test_exit(0);
        webkit_web_view_get_snapshot(
            self->view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
            [](GObject* view, GAsyncResult* res, gpointer data) {
              auto* shell = static_cast<Shell*>(data);
              GError* err = nullptr;
              cairo_surface_t* surface =
                  webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), res, &err);
              if (surface == nullptr ||
                  cairo_surface_write_to_png(surface, shell->test_screenshot_->c_str()) !=
                      CAIRO_STATUS_SUCCESS) {
                std::fprintf(stderr, "cannot save the screenshot: %s\n",
                             err ? err->message : "write failed");
                exit_now(1);
              }
              cairo_surface_destroy(surface);
              shell->test_exit(0);
            },
            self);
      },
      this);
}

}  // namespace

int run(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);

  // Everything the window needs is checked before any window exists.
  AppContext context = build_context_on_thread();
  // No GPU: the engine's DMA-BUF renderer would only start a software GL driver in every process.
  if (!has_gpu_render_node()) setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);

  if (!gtk_init_check(&argc, &argv)) {
    const char* display = std::getenv("DISPLAY");
    fatal_run(std::string("cannot open display") + (display ? std::string(" ") + display : ""));
  }

  // The managed states and both command tables exist before the page can send a command; they
  // live until the process ends (never destroyed: see exit_now).
  auto* shell = new Shell(context, std::move(args));
  if (const char* script = std::getenv(kTestScriptVariable); script && *script) {
    const char* shot = std::getenv(kTestScreenshotVariable);
    shell->start_test_hook(script, shot && *shot ? std::optional<std::string>(shot) : std::nullopt);
  }
  shell->create_window();
  gtk_main();
  exit_now(0);
}

}  // namespace celqor::shell
