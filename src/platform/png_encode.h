// RGBA pictures as PNG files' bytes (8-bit colour with alpha): libpng with
// its defaults on Linux, the Windows Imaging Component's PNG encoder on
// Windows (libpng has no mingw build here; COM must be initialised on the
// calling thread, as the icon workers do). Pure; any thread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "platform/icon_image.h"
#include "support/result.h"

namespace vemora {

Result<std::vector<std::uint8_t>> encode_png(const platform::IconImage& image);

// The bytes start with the PNG signature.
inline bool is_png(const std::vector<std::uint8_t>& bytes) {
  static constexpr std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return bytes.size() >= sizeof signature && std::equal(std::begin(signature), std::end(signature), bytes.begin());
}

}  // namespace vemora
