#pragma once

#include <string>

namespace celqor::shell {

// Points of the window program's start-up whose wall-clock instants the start-up benchmark reads
// (tools/bench-startup.sh, through the test hook's test_startup_marks command). Only a process
// started with the test hook records them: elsewhere mark_startup does nothing, and nothing is ever
// printed.
enum class StartupMark {
  kMain,                 // the window program's main (its libraries loaded and relocated)
  kContextBuilt,         // the application context built and checked
  kDisplayOpen,          // GTK initialised on the display
  kViewCreated,          // the web view and its web context exist
  kPageRequested,        // the page's load asked of the web view
  kWindowShown,          // the window shown
  kDocumentRequested,    // the first request for the page document arrived
  kDocumentServed,       // ... and was answered
  kScriptRequested,      // the first request for a script
  kScriptServed,         //
  kStylesheetRequested,  // the first request for a stylesheet
  kStylesheetServed,     //
  kCount,
};

// Starts recording (called once, before the first mark, when the test hook is asked for).
void enable_startup_marks();

// Records the wall-clock instant of `mark`, unless it was recorded already. Main thread only.
void mark_startup(StartupMark mark);

// The recorded marks as a JSON object of epoch milliseconds by name ("main", "contextBuilt", ...;
// marks never reached are left out), plus "processes": the web engine's helper processes this
// process started, as {"name", "started"} in epoch milliseconds (known to the kernel's clock tick,
// 10 ms on most systems), in the order they started. Main thread only.
std::string startup_marks_json();

}  // namespace celqor::shell
