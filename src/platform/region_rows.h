// The rows of a rounded window outline, for shapes made of rectangles.
//
// Where the system has no rounded region of its own (an X window's shape),
// the outline is one rectangle per pixel row of the rounded rectangle: each
// row spans it at the row's middle, cut at the four corners by the quarter
// ellipses of the region's ellipse size, in the window's logical pixels
// (device pixels divided by `scale`). A row the corners leave empty is left
// out. A plain function; any thread may call it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/shell.h"

namespace vemora::platform {

struct RegionRow {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  bool operator==(const RegionRow&) const = default;
};

std::vector<RegionRow> rounded_rows(const RoundRegion& region, int scale);

}  // namespace vemora::platform
