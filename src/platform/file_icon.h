// The icon the desktop shows for a file.
//
// `extract_file_icon` answers an RGBA picture of the file at `path` (a
// native path) or nothing, never an error. On Windows it is the shell's
// icon from the system image lists (jumbo, extra large, large, small,
// taking the first whose picture reaches past 61.8 % of its width). On
// Linux an image file is its own icon (decoded, scaled down to fit 256 x
// 256; an image file over 1 MiB has no icon); any other file gets the icon
// theme's icon for its content type, tried at 256, 48, 32 and 16 pixels
// with the same reach test. The icon theme is GTK's and is read on the
// main thread: a call from another thread waits there for at most a few
// seconds (nothing when the main loop is busy that long, and for a few
// seconds after that no call waits at all), a call on the main thread
// runs in place. Any thread may call; the file must exist.
#pragma once

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>

#include "platform/icon_image.h"

namespace vemora::platform {

std::optional<IconImage> extract_file_icon(const std::filesystem::path& path);

// The presence test: some pixel at column or row >= ceil(width * 0.618)
// has a non-zero alpha (a small icon drawn into the corner of a large
// canvas fails it).
inline bool icon_reaches_out(const IconImage& image) {
  const double limit = std::ceil(static_cast<double>(image.width) * 0.618);
  const std::uint64_t threshold = static_cast<std::uint64_t>(std::clamp(limit, 0.0, 4294967295.0));
  for (std::uint32_t y = 0; y < image.height; ++y) {
    for (std::uint32_t x = 0; x < image.width; ++x) {
      const std::size_t alpha = (static_cast<std::size_t>(y) * image.width + x) * 4 + 3;
      if (alpha >= image.rgba.size()) return false;
      if ((x >= threshold || y >= threshold) && image.rgba[alpha] != 0) return true;
    }
  }
  return false;
}

}  // namespace vemora::platform
