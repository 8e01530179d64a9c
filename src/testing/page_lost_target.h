#pragma once

// For tests only: the page's recognition of a lost target, a case-insensitive search with the
// page's own pattern over the error text (a text that matches makes the page stop live capture and
// disconnect the link). The pattern is read from the page's file (lost_target_pattern.json in
// ui/src, whose "pattern" and "flags" the page compiles), so there is one copy of it. The link
// texts that signal a lost target must match it; time-outs, size limits and connect failures must
// not.

#include <string>

namespace celqor::testing {

// Throws std::runtime_error when the page's pattern file cannot be read or uses flags other than
// "i" (the only one this reading knows).
bool page_sees_lost_target(const std::string& text);

}  // namespace celqor::testing
