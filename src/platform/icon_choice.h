// Choosing among a file's icons of several sizes, apart from the system
// calls that deliver them.
//
// Sizes are tried largest first; the first image that reaches out of its
// top-left corner (icon_reaches_out) is the icon, else the last image any
// size gave (a small icon drawn into a large canvas makes a smaller size
// win). Plain functions; any thread.
#pragma once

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

}  // namespace vemora::platform
