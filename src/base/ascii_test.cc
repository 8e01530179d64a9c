#include "base/ascii.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace celqor {
namespace {

// One port text read by both callers' rules: a TCP endpoint's (a '+' and any number of digits) and
// a socket address literal's (at most five digits).
struct PortCase {
  const char* name;
  std::string text;
  std::optional<uint16_t> endpoint;
  std::optional<uint16_t> literal;
};

class PortNumber : public ::testing::TestWithParam<PortCase> {};

TEST_P(PortNumber, FollowsEachCallersRules) {
  const PortCase& c = GetParam();
  EXPECT_EQ(parse_port_number(c.text, {.plus_sign = true}), c.endpoint);
  EXPECT_EQ(parse_port_number(c.text, {.max_digits = 5}), c.literal);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PortNumber,
    ::testing::Values(PortCase{"Plain", "4567", 4567, 4567}, PortCase{"Zero", "0", 0, 0},
                      PortCase{"Largest", "65535", 65535, 65535},
                      PortCase{"OneTooLarge", "65536", std::nullopt, std::nullopt},
                      PortCase{"PlusSign", "+4567", 4567, std::nullopt},
                      PortCase{"PlusSignAlone", "+", std::nullopt, std::nullopt},
                      PortCase{"TwoPlusSigns", "++1", std::nullopt, std::nullopt},
                      PortCase{"MinusSign", "-1", std::nullopt, std::nullopt},
                      PortCase{"LeadingZerosPastFiveDigits", "000004567", 4567, std::nullopt},
                      PortCase{"FiveDigitsWithLeadingZero", "04567", 4567, 4567},
                      PortCase{"Empty", "", std::nullopt, std::nullopt},
                      PortCase{"Blank", " 45", std::nullopt, std::nullopt},
                      PortCase{"Letter", "45a", std::nullopt, std::nullopt},
                      // Would wrap a 32-bit accumulator without the running bound.
                      PortCase{"TwentyDigits", "99999999999999999999", std::nullopt, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace celqor
