/*
 * Searches error texts with a regular expression taken from the page's pattern file, whose path is
 * fixed when the program is built. The first search reads, checks and compiles the pattern; later
 * searches use the same compiled expression.
 */
#include "testing/page_lost_target.h"

#include <simdjson.h>

#include <regex>
#include <stdexcept>
#include <string_view>

#include "testing/scratch_dir.h"

#ifndef CELQOR_PAGE_LOST_TARGET_PATTERN
#error "CELQOR_PAGE_LOST_TARGET_PATTERN must name the page's lost-target pattern file"
#endif

namespace celqor::testing {
namespace {

std::regex read_page_pattern() {
  const std::string path = CELQOR_PAGE_LOST_TARGET_PATTERN;
  const std::string text = ScratchDir::read(path);
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  std::string_view pattern;
  std::string_view flags;
  // An unreadable file arrives as empty text, which does not parse, so it throws here just as a
  // missing member does.
  if (parser.parse(text).get(root) || root["pattern"].get(pattern) || root["flags"].get(flags)) {
    throw std::runtime_error("cannot read the page's lost-target pattern from " + path);
  }
  if (flags != "i") {
    throw std::runtime_error("the page's lost-target pattern has flags \"" + std::string(flags) +
                             "\"; only \"i\" is read here");
  }
  return std::regex(std::string(pattern), std::regex::ECMAScript | std::regex::icase);
}

}  // namespace

bool page_sees_lost_target(const std::string& text) {
  // If reading throws, the static stays uninitialised and the next call tries again.
  static const std::regex pattern = read_page_pattern();
  return std::regex_search(text, pattern);
}

}  // namespace celqor::testing
