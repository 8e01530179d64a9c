/*
 * Checks the full text against the error names and numbers that Linux uses, so it depends on the
 * platform and on untranslated messages.
 */
#include "base/os_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace celqor {
namespace {

TEST(OsErrorText, DescriptionThenNumber) {
  EXPECT_EQ(os_error_text(EPIPE), "Broken pipe (os error 32)");
  EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_text(ECONNREFUSED), "Connection refused (os error 111)");
}

}  // namespace
}  // namespace celqor
