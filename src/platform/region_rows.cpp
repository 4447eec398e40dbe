/*
 * Turns a rounded rectangle into row spans, computing in device pixels and dividing by the scale
 * only at the end.
 */
#include "platform/region_rows.h"

#include <algorithm>
#include <cmath>

namespace vemora::platform {

std::vector<RegionRow> rounded_rows(const RoundRegion& r, int scale) {
  std::vector<RegionRow> rows;
  const double rx = std::max(0, r.ellipse_width) / 2.0;
  const double ry = std::max(0, r.ellipse_height) / 2.0;
  for (int y = r.top; y < r.bottom; ++y) {
    double inset = 0;
    const double row = y + 0.5;
    double dy = 0;
    if (ry > 0 && row < r.top + ry) dy = r.top + ry - row;
    if (ry > 0 && row > r.bottom - ry) dy = row - (r.bottom - ry);
    // With scale 1, width 100 and a 20 by 20 ellipse, the top row has dy 9.5 and inset about 6.88,
    // giving x 7 and width 86.
    if (dy > 0) inset = rx - rx * std::sqrt(std::max(0.0, 1.0 - (dy / ry) * (dy / ry)));
    const RegionRow line{static_cast<int>(std::lround(r.left + inset)) / scale, y / scale,
                         static_cast<int>(std::lround(r.right - r.left - 2 * inset)) / scale};
    if (line.width > 0) rows.push_back(line);
  }
  return rows;
}

}  // namespace vemora::platform
