/*
 * Looks up the echo command in a freshly filled table and calls its handler directly. The bytes 0,
 * 1 and 255 include both ends of a byte's range.
 */
#include "test_commands/test_commands.h"

#include <gtest/gtest.h>

#include "testing/test_platform.h"

namespace celqor::testing {
namespace {

TEST(TestCommands, EchoAnswersTheSameBytes) {
  CommandTable services;
  register_test_commands(services);
  TestPlatform platform;
  const Request request = Request::json(R"({"bytes":[0,1,255]})");
  CallContext call{"test_echo_bytes", request, platform};
  auto answer = services.find("test_echo_bytes")->handler(call);
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(*answer, "[0,1,255]");
}

}  // namespace
}  // namespace celqor::testing
