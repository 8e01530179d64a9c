/*
 * Runs page_sees_lost_target over a table of error texts, each paired with the answer expected
 * from the page's pattern file. Failures that must not count as a lost target stand beside the
 * matching texts, so an edit that makes the pattern too wide or too narrow shows up here.
 */
#include "testing/page_lost_target.h"

#include <gtest/gtest.h>

#include <string>

namespace celqor::testing {
namespace {

// The page's pattern read here as the page reads it: case-insensitive, phrases at a word start.
struct Case {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits or
  // underscores.
  const char* name;
  std::string text;
  bool lost;
};

class PageLostTarget : public ::testing::TestWithParam<Case> {};

TEST_P(PageLostTarget, ReadsThePagesPattern) {
  EXPECT_EQ(page_sees_lost_target(GetParam().text), GetParam().lost) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PageLostTarget,
    ::testing::Values(Case{"TargetClosed", "TCP target closed connection", true},
                      Case{"OtherCase", "serial DEVICE closed during capture", true},
                      Case{"ErrorName", "NetworkError: fetch failed", true},
                      Case{"NotAtAWordStart", "xtcp capture read failed", false},
                      Case{"SizeLimit", "TCP capture exceeds 4 MiB", false},
                      Case{"ConnectFailure",
                           "Cannot connect to 127.0.0.1:9: Connection refused (os error 111)",
                           false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace celqor::testing
