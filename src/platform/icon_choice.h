// Choosing among a file's icons of several sizes, and the Windows bitmap's
// byte order, apart from the system calls that deliver them.
//
// Sizes are tried largest first; the first image that reaches out of its
// top-left corner (icon_reaches_out) is the icon, else the last image any
// size gave (a small icon drawn into a large canvas makes a smaller size
// win). Plain functions; any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "platform/file_icon.h"

namespace vemora::platform {

template <typename Size>
std::optional<IconImage> choose_icon(const std::vector<Size>& sizes,
                                     const std::function<std::optional<IconImage>(Size)>& extract) {
  std::optional<IconImage> last;
  for (const Size& size : sizes) {
    auto image = extract(size);
    if (!image) continue;
    if (icon_reaches_out(*image)) return image;
    last = std::move(image);
  }
  return last;
}

// 32-bit DIB pixels (B, G, R, A) as R, G, B, A.
inline std::vector<std::uint8_t> rgba_from_bgra(const std::uint8_t* bgra, std::size_t pixels) {
  std::vector<std::uint8_t> out(pixels * 4);
  for (std::size_t i = 0; i < pixels * 4; i += 4) {
    out[i] = bgra[i + 2];
    out[i + 1] = bgra[i + 1];
    out[i + 2] = bgra[i];
    out[i + 3] = bgra[i + 3];
  }
  return out;
}

}  // namespace vemora::platform
