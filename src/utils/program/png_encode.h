// RGBA pictures as PNG files' bytes (8-bit RGBA, libpng's defaults).
// Pure; any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/icon_image.h"
#include "support/result.h"

namespace vemora {

Result<std::vector<std::uint8_t>> encode_png(const platform::IconImage& image);

// The bytes start with the PNG signature.
bool is_png(const std::vector<std::uint8_t>& bytes);

}  // namespace vemora
