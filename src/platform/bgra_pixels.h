// The Windows bitmap's byte order beside ours: 32-bit DIBs and WIC's
// encoders hold a pixel as B, G, R, A; the pictures of file_icon.h and
// png_encode.h hold R, G, B, A. Going either way is the same trade of the
// first and third byte. Plain functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vemora::platform {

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

// R, G, B, A pixels as the B, G, R, A that WIC encodes.
inline std::vector<std::uint8_t> bgra_from_rgba(const std::uint8_t* rgba, std::size_t pixels) {
  return rgba_from_bgra(rgba, pixels);  // the same trade, the other way
}

}  // namespace vemora::platform
