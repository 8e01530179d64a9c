#pragma once

// For tests only: the page's recognition of a lost target, a case-insensitive search with this
// pattern over the error text (a text that matches makes the page stop live capture and disconnect
// the link). The link texts that signal a lost target must match it; time-outs, size limits and
// connect failures must not.

#include <regex>
#include <string>

namespace celqor::testing {

inline constexpr char kPageLostTargetPattern[] =
    R"(cannot clear (?:serial|tcp) input|cannot (?:send|flush) prof-|(?:\bserial|\btcp) capture read failed|(?:\bserial device|\btcp target) closed|(?:\bserial port|\btcp socket) is not (?:open|connected)|device (?:has been )?(?:disconnected|removed)|networkerror)";

inline bool page_sees_lost_target(const std::string& text) {
  static const std::regex pattern(kPageLostTargetPattern,
                                  std::regex::ECMAScript | std::regex::icase);
  return std::regex_search(text, pattern);
}

}  // namespace celqor::testing
