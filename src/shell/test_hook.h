#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>

#include "base/command.h"
#include "shell/page_window.h"

namespace celqor::shell {

// The test hook (see kTestScriptVariable): exists only when CELQOR_TEST_SCRIPT names a script, so
// normal runs hold a null pointer and nothing of it. Once the page has loaded it runs the script in
// the page, prints the JSON of its result on standard output, saves the screenshot when one was
// asked for and exits 0 (1 when the page does not load, the script throws or a file cannot be
// written). The exit waits until every download the page asked for has ended (at most 10 s more).
class TestHook {
 public:
  // The hook of this process's environment; null when CELQOR_TEST_SCRIPT is unset or empty.
  static std::unique_ptr<TestHook> from_environment(const PageWindow& page);

  // Whether this process's environment asks for the hook (from_environment answers one).
  static bool requested();

  // Adds the test-only commands (test_commands/test_commands.h, test_window_commands.h) to `table`.
  void register_commands(CommandTable& table);

  // Connects to `view` before its page loads: the script's start, a failed first load, the page's
  // own file inputs (answered like the file dialog) and the end of each download. Also adds the
  // start-up probe to the page: `window.__celqorStartup` gets `firstRender`, the page clock's
  // time (performance.now()) when the page's root element first has content, `firstFrame`, the
  // animation frame after it, and `firstPaint`, the next one (run once the first render has been
  // painted).
  void attach(WebKitWebView* view);

  // The answer every file dialog gets (CELQOR_TEST_PICK), or nullopt when unset.
  const std::optional<std::string>& pick() const { return pick_; }

  // The page asked for a download; the exit waits for it to end.
  void download_asked() { ++downloads_asked_; }

 private:
  TestHook(const PageWindow& page, std::string script, std::optional<std::string> screenshot,
           std::optional<std::string> pick)
      : page_(page),
        script_(std::move(script)),
        screenshot_(std::move(screenshot)),
        pick_(std::move(pick)) {}

  void run_script();
  // Exits with `status` once every download the page asked for has ended (at most 10 s later).
  void exit_after_downloads(int status);

  const PageWindow& page_;
  const std::string script_;
  const std::optional<std::string> screenshot_;
  const std::optional<std::string> pick_;
  bool started_ = false;
  // Downloads the page asked for and downloads ended; the hook exits only when they match.
  unsigned downloads_asked_ = 0;
  unsigned downloads_ended_ = 0;
  std::optional<int> pending_exit_;
};

}  // namespace celqor::shell
