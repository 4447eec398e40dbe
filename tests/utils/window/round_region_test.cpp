/*
 * Checks how a window's size and corner radius become a rounded region, and which sizes are
 * refused.
 */
#include <gtest/gtest.h>

#include "utils/window/round_region.h"

namespace vemora {
namespace {

// For 300, 200 and 14 the region ends at 300 - 1 and 200 - 2, with 2 * 14 = 28 for the corners. A
// negative radius counts as 0.
TEST(CornerRegion, Geometry) {
  struct Case {
    std::int32_t w, h, r;
    platform::RoundRegion region;
  } cases[] = {
      {300, 200, 14, {2, 3, 299, 198, 28, 28}},
      {300, 200, 0, {2, 3, 299, 198, 0, 0}},
      {300, 200, -5, {2, 3, 299, 198, 0, 0}},
      {1, 1, 1, {2, 3, 0, -1, 2, 2}},
  };
  for (const auto& c : cases) {
    auto region = corner_region(c.w, c.h, c.r);
    ASSERT_TRUE(region);
    EXPECT_EQ(*region, c.region);
  }
  for (auto [w, h] : {std::pair{0, 10}, {10, 0}, {-3, 10}}) {
    auto region = corner_region(w, h, 14);
    ASSERT_FALSE(region);
    EXPECT_EQ(region.error(), "Invalid window size");
  }
}

}  // namespace
}  // namespace vemora
