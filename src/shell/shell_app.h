#pragma once

#include <string>
#include <vector>

namespace celqor::shell {

// Exit status of every fatal start-up or run failure.
inline constexpr int kFatalExitStatus = 101;

// Environment variable naming a test script: once the page is ready the shell runs the file as the
// body of an async function in the page, prints the JSON of its result on standard output and exits
// 0 (1 when it throws). With CELQOR_TEST_SCREENSHOT naming a file, a PNG of the web view is written
// there before exiting. While the test hook is active the shell also has the test-only commands
// (test_commands/test_commands.h, test_window_commands.h).
inline constexpr char kTestScriptVariable[] = "CELQOR_TEST_SCRIPT";
inline constexpr char kTestScreenshotVariable[] = "CELQOR_TEST_SCREENSHOT";
// With the test hook, CELQOR_TEST_PICK answers every file dialog: the dialog is shown and then
// answered with that path, or cancelled when the variable is empty.
inline constexpr char kTestPickVariable[] = "CELQOR_TEST_PICK";

// The whole life of the desktop application: managed states, the command table, the application
// context (built on its own 8 MiB thread), the window "main" with the embedded page, and the event
// loop. Answers the process's exit status; never returns while the window is open. `argv` is the
// command line as the program started (kept for restart).
int run(int argc, char** argv);

}  // namespace celqor::shell
