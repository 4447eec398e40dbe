// The program's own icon, as the windows and the shortcut get it.
#include <gtest/gtest.h>

#include <cstddef>

#include "config/program_icon.h"

namespace vemora {
namespace {

TEST(ProgramIcon, Is256SquareRgbaWithTransparentCorners) {
  const platform::IconImage icon = load_program_icon();
  EXPECT_EQ(icon.width, 256u);
  EXPECT_EQ(icon.height, 256u);
  ASSERT_EQ(icon.rgba.size(), 262144u);
  auto alpha = [&](int x, int y) { return icon.rgba[(static_cast<std::size_t>(y) * 256 + x) * 4 + 3]; };
  EXPECT_EQ(alpha(0, 0), 0);
  EXPECT_EQ(alpha(255, 255), 0);
  EXPECT_EQ(alpha(75, 75), 255);  // inside the first tile
  EXPECT_EQ(alpha(128, 128), 0);  // the gap between the tiles
}

}  // namespace
}  // namespace vemora
