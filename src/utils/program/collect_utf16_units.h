// The UTF-16 units of a registry string value's raw data.
//
// The data is cut into little-endian pairs (an odd last byte is ignored)
// and read up to the first 0 unit; nothing is validated, so lone
// surrogates pass through for the decoder to replace. Pure; any thread.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vemora {

std::vector<std::uint16_t> collect_utf16_units(std::span<const std::uint8_t> data);

// Every unit of the data, 0 units included (odd last byte ignored).
std::vector<std::uint16_t> all_utf16_units(std::span<const std::uint8_t> data);

}  // namespace vemora
