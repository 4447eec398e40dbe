/*
 * Turns a window's outer size and a radius into a rounded clipping region and applies it to the
 * window behind a handle. An unknown handle and an unreadable size give the same error.
 */
#include "utils/window/round_region.h"

#include <limits>

namespace vemora {

Result<platform::RoundRegion> corner_region(std::int32_t width, std::int32_t height, std::int32_t radius) {
  if (width < 1 || height < 1) return make_error("Invalid window size");
  const std::int32_t r = radius > 0 ? radius : 0;
  // 2r in 32-bit arithmetic wraps like the Win32 call's int parameters.
  const auto ellipse = static_cast<std::int32_t>(static_cast<std::uint32_t>(r) * 2U);
  // An 800 by 600 window with radius 8 gives (2, 3, 799, 598) and a 16 by 16 ellipse.
  return platform::RoundRegion{2, 3, width - 1, height - 2, ellipse, ellipse};
}

Status set_window_corner_radius(platform::Shell& shell, std::int64_t handle, std::int32_t radius) {
  const auto label = shell.label_for_handle(handle);
  if (!label) return make_error("GetWindowRect failed");
  const auto size = shell.outer_size(*label);
  if (!size) return make_error("GetWindowRect failed");
  // Capped before narrowing, so a size above 2147483647 cannot turn negative and be refused as
  // invalid.
  constexpr auto max = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
  const auto width = static_cast<std::int32_t>(size->width > max ? max : size->width);
  const auto height = static_cast<std::int32_t>(size->height > max ? max : size->height);
  auto region = corner_region(width, height, radius);
  if (!region) return make_error(region.error());
  return shell.set_region(*label, *region);
}

}  // namespace vemora
