#include <gtest/gtest.h>

#include <string>

#include "support/json_depth.h"

namespace vemora {
namespace {

std::string nested(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

TEST(JsonDepth, CountsArraysAndObjectsButNotStrings) {
  struct Case {
    std::string text;
    std::size_t depth;
  } cases[] = {
      {"", 0},
      {"42", 0},
      {"\"[[[\"", 0},
      {"[]", 1},
      {"{\"a\":[1,{\"b\":[]}]}", 4},
      {"[[],[[]]]", 3},
      {"[\"]]]\",[\"\\\"[[\"]]", 2},     // brackets in strings, an escaped quote among them
      {"{\"k\":\"\\\\\",\"l\":[]}", 2},  // an escaped backslash ends before the quote
      {"]]][", 1},                       // malformed: measured as far as it goes
      {nested(100000), 100000},
  };
  for (const auto& c : cases) EXPECT_EQ(json_nesting_depth(c.text), c.depth) << c.text.substr(0, 40);
  EXPECT_TRUE(json_nests_within(nested(256), 256));
  EXPECT_FALSE(json_nests_within(nested(257), 256));
}

}  // namespace
}  // namespace vemora
