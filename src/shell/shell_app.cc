#include "shell/shell_app.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/command.h"
#include "base/worker_pool.h"
#include "lib/app_state.h"
#include "lib/command_table.h"
#include "shell/app_context.h"
#include "shell/app_scheme.h"
#include "shell/ipc_call.h"
#include "shell/page_window.h"
#include "shell/process_exit.h"
#include "shell/service_commands.h"
#include "shell/shell_platform.h"
#include "shell/startup_marks.h"
#include "shell/test_hook.h"
#include "updates/updater_service.h"

namespace celqor::shell {
namespace {

// Everything the running application holds: the page's files and window, the managed states (with
// the updater service's settings: the window runs the updater), the one command table (the back
// end's commands, the shell's services and the test hook's), the worker pool, the platform services
// and the app:// scheme, plus the test hook when the test environment asks for one. It exists
// before the page can send a command and lives until the process ends (never destroyed: see
// exit_now). The page's files are filled in before the event loop starts, which alone serves them.
struct Shell {
  explicit Shell(std::vector<std::string> argv)
      : test(TestHook::from_environment(page)),
        state(builtin_updater_config()),
        table(build_command_table(state)),
        platform(std::make_shared<ShellPlatform>(page, test.get())),
        calls(table, pool, platform),
        scheme(context, page, calls) {
    register_service_commands(table, std::move(argv));
    if (test) test->register_commands(table);
  }

  AppContext context;  // the page's files, served from here
  PageWindow page;
  std::unique_ptr<TestHook> test;  // null in normal runs
  AppState state;
  CommandTable table;
  WorkerPool pool;
  std::shared_ptr<ShellPlatform> platform;
  IpcCalls calls;
  AppScheme scheme;
};

}  // namespace

int run(int argc, char** argv) {
  if (TestHook::requested()) startup_marks().enable();
  mark_startup(StartupMark::kMain);
  std::vector<std::string> args(argv, argv + argc);

  // The page's files are decompressed and checked on a thread of their own while the display and
  // the web view come up; the page's load starts the web process, the longest step before the
  // first paint, so it is asked for as early as possible. The files are served only from the
  // event loop, and are checked before any window exists.
  ContextBuild context_build;
  // No GPU: the engine's DMA-BUF renderer would only start a software GL driver in every process,
  // and GTK would load that driver as well only to list its GL visuals (the window draws with
  // cairo; the engine initialises its own GL display). Naming the render device spares the engine
  // the GL display it would open in this process just to look for one (for DMA-BUF buffers, which
  // are off): a file that is no DRM device, as there is none.
  const bool gpu = has_gpu_render_node();
  if (!gpu) {
    setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
    setenv("GDK_GL", "disable", 0);
    setenv("WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/null", 0);
  }

  if (!gtk_init_check(&argc, &argv)) {
    const char* display = std::getenv("DISPLAY");
    fatal_run(std::string("cannot open display") + (display ? std::string(" ") + display : ""));
  }
  mark_startup(StartupMark::kDisplayOpen);

  auto* shell = new Shell(std::move(args));
  shell->page.view = create_web_view(shell->scheme, shell->test.get(), gpu);
  shell->calls.follow_page(shell->page.view);
  mark_startup(StartupMark::kViewCreated);
  if (shell->test) shell->test->attach(shell->page.view);
  load_page(shell->page.view);
  shell->context = context_build.finish();
  mark_startup(StartupMark::kContextBuilt);
  shell->page.window = create_window(shell->page.view);
  show_window(shell->page.window);
  gtk_main();
  exit_now(0);
}

}  // namespace celqor::shell
