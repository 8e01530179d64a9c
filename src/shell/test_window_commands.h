#pragma once

#include "base/command.h"
#include "shell/page_window.h"

namespace celqor::shell {

// Test-only commands on the page's window, registered by the test hook: "test_close_window" closes
// the window as its close button does (once the current event is handled), for the check that
// closing never waits for commands in flight; "test_user_click" runs the click the page left in
// `window.__celqorTestClick` as user input (see the command); "test_resize_window" {width, height}
// sets the window's size, for looking at the page at more than one size in one run;
// "test_screenshot" {path} saves what the web view shows now as a PNG and answers once it is
// written; "test_startup_marks" answers the start-up marks (StartupMarks::json in
// startup_marks.h).
void register_window_test_commands(CommandTable& table, const PageWindow& page);

}  // namespace celqor::shell
