// The rows of the rounded outline against the rounded rectangle itself.
#include "platform/region_rows.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

namespace vemora::platform {
namespace {

// Whether the middle of pixel (x, y) lies in the rounded rectangle: inside
// the rectangle and, within a corner's box, inside that corner's ellipse.
bool covers(const RoundRegion& r, int x, int y) {
  const double px = x + 0.5;
  const double py = y + 0.5;
  if (px < r.left || px > r.right || py < r.top || py > r.bottom) return false;
  const double rx = r.ellipse_width / 2.0;
  const double ry = r.ellipse_height / 2.0;
  if (rx <= 0 || ry <= 0) return true;
  const double cx = px < r.left + rx ? r.left + rx : px > r.right - rx ? r.right - rx : px;
  const double cy = py < r.top + ry ? r.top + ry : py > r.bottom - ry ? r.bottom - ry : py;
  const double ex = (px - cx) / rx;
  const double ey = (py - cy) / ry;
  return ex * ex + ey * ey <= 1;
}

// Every row spans, to a pixel, what the rounded rectangle covers of it; at
// all four corners alike.
TEST(RegionRows, EveryRowSpansTheRoundedRectangle) {
  const RoundRegion regions[] = {
      {2, 3, 1085, 684, 28, 28},  // the main window of 1086 x 686 with radius 14
      {2, 3, 299, 198, 40, 16},
      {2, 3, 299, 198, 0, 0},
  };
  for (const RoundRegion& r : regions) {
    SCOPED_TRACE(testing::Message() << r.ellipse_width << " x " << r.ellipse_height);
    std::map<int, std::pair<int, int>> covered;  // row -> first and past-last covered column
    for (int y = r.top - 2; y < r.bottom + 2; ++y) {
      for (int x = r.left - 2; x < r.right + 2; ++x) {
        if (!covers(r, x, y)) continue;
        auto [it, fresh] = covered.try_emplace(y, x, x + 1);
        if (!fresh) it->second.second = x + 1;
      }
    }
    const std::vector<RegionRow> rows = rounded_rows(r, 1);
    ASSERT_EQ(rows.size(), covered.size());
    for (const RegionRow& row : rows) {
      ASSERT_TRUE(covered.contains(row.y)) << "row " << row.y;
      const auto [first, end] = covered[row.y];
      EXPECT_NEAR(row.x, first, 1) << "row " << row.y;
      EXPECT_NEAR(row.x + row.width, end, 1) << "row " << row.y;
    }
  }
}

}  // namespace
}  // namespace vemora::platform
