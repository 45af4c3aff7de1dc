/*
 * Runs a table of texts through the whole-number parser, which answers malformed or out-of-range
 * text with 0 instead of an error.
 */
#include "pc/base/number.h"

#include <gtest/gtest.h>

namespace {

struct NumberCase {
  const char* text;
  std::int32_t value;
};

TEST(WholeNumber, FollowsTheOneRule) {
  // Spaces may lead but not trail, and a sign goes before the $ of a hex number: "-$10" is -16.
  // $80000000 gives 0 rather than wrapping to a negative.
  const NumberCase cases[] = {
      {"4", 4},          {"19200", 19200},     {" 3", 3},           {"   +7", 7},
      {"-2", -2},        {"$2", 2},            {"$ff", 255},        {"-$10", -16},
      {"65538", 65538},  {"2147483647", 2147483647},                {"-2147483648", INT32_MIN},
      {"$7FFFFFFF", 2147483647},
      // Everything else is 0.
      {"", 0},           {" ", 0},             {"2 ", 0},           {"x", 0},
      {"3a", 0},         {"+", 0},             {"-", 0},            {"$", 0},
      {"$g", 0},         {"2147483648", 0},    {"-2147483649", 0},  {"99999999999999999999", 0},
      {"$80000000", 0},  {"\t5", 0},           {"+-5", 0},          {"1 2", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pc::ParseWholeNumber(c.text), c.value) << '"' << c.text << '"';
  }
}

}  // namespace
