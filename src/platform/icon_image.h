// An RGBA image as icons travel between the platform and the back end:
// 8 bits per channel in the order R, G, B, A (A = 0 fully transparent),
// rows top to bottom, `rgba` exactly width x height x 4 bytes. A plain
// value; the holder owns it.
#pragma once

#include <cstdint>
#include <vector>

namespace vemora::platform {

struct IconImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

}  // namespace vemora::platform
