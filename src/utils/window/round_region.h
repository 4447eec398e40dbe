// Rounded window regions.
//
// A window of the program can be clipped to a rounded rectangle that leaves
// a two- or three-pixel margin for the page's own shadow: from (2, 3) to
// (width - 1, height - 2) with ellipse 2r x 2r, square when r <= 0. Only
// the program's own windows can be reshaped: a handle that is not one of
// them is refused like a handle that is not a window at all.
#pragma once

#include <cstdint>

#include "platform/shell.h"
#include "support/result.h"

namespace vemora {

// The region for a window of the given outer size, or "Invalid window size".
Result<platform::RoundRegion> corner_region(std::int32_t width, std::int32_t height, std::int32_t radius);

// Gives the window behind `handle` rounded corners of `radius`.
Status set_window_corner_radius(platform::Shell& shell, std::int64_t handle, std::int32_t radius);

}  // namespace vemora
