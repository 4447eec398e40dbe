#include "config/program_icon.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vemora {
namespace {

struct Tile {
  int left, top, size;
  std::array<std::uint8_t, 3> colour;
};

// Coverage (0..1) of pixel (x, y) by a rounded square, with a one-pixel
// soft edge.
double coverage(const Tile& tile, double x, double y, double radius) {
  const double half = tile.size / 2.0;
  const double cx = tile.left + half;
  const double cy = tile.top + half;
  const double qx = std::abs(x - cx) - (half - radius);
  const double qy = std::abs(y - cy) - (half - radius);
  const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - radius;
  return std::clamp(0.5 - outside, 0.0, 1.0);
}

}  // namespace

platform::IconImage draw_program_icon() {
  const std::array<Tile, 4> tiles{{
      {28, 28, 94, {0xff, 0x5a, 0x36}},
      {134, 28, 94, {0x2d, 0x72, 0xff}},
      {28, 134, 94, {0xff, 0xc2, 0x1a}},
      {134, 134, 94, {0x22, 0xc5, 0x5e}},
  }};
  platform::IconImage icon;
  icon.width = kProgramIconSize;
  icon.height = kProgramIconSize;
  icon.rgba.assign(std::size_t{kProgramIconSize} * kProgramIconSize * 4, 0);
  for (std::uint32_t y = 0; y < kProgramIconSize; ++y) {
    for (std::uint32_t x = 0; x < kProgramIconSize; ++x) {
      std::uint8_t* pixel = &icon.rgba[(std::size_t{y} * kProgramIconSize + x) * 4];
      for (const Tile& tile : tiles) {
        const double alpha = coverage(tile, x + 0.5, y + 0.5, 26.0);
        if (alpha <= 0) continue;
        for (int c = 0; c < 3; ++c) pixel[c] = tile.colour[c];
        pixel[3] = static_cast<std::uint8_t>(std::lround(alpha * 255));
      }
    }
  }
  return icon;
}

}  // namespace vemora
