#pragma once

#include <array>
#include <optional>
#include <string>

namespace celqor::shell {

// Points of the window program's start-up whose wall-clock instants the start-up benchmark reads
// (tools/bench/bench-startup.sh, through the test hook's test_startup_marks command).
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

// The instants of the marks, recorded once enabled; nothing is ever printed. Not thread-safe: the
// process's marks are made and read on the main thread.
class StartupMarks {
 public:
  void enable() { enabled_ = true; }

  // Records the wall-clock instant of `mark` when enabled, unless it was recorded already.
  void mark(StartupMark mark);

  // The recorded marks as a JSON object of epoch milliseconds by name ("main", "contextBuilt",
  // ...; marks never reached are left out), plus "processes": the processes this process started
  // that are still running, as {"name", "started"} (the kernel's command name and the start in
  // epoch milliseconds, known to the kernel's clock tick: 10 ms on most systems), earliest first.
  std::string json() const;

 private:
  bool enabled_ = false;
  std::array<std::optional<double>, static_cast<size_t>(StartupMark::kCount)> at_{};
};

// The process's marks: enabled only in a process started with the test hook.
StartupMarks& startup_marks();

inline void mark_startup(StartupMark mark) { startup_marks().mark(mark); }

}  // namespace celqor::shell
