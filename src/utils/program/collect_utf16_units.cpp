/*
 * Reads raw bytes as 16-bit units, low byte first, through one shared helper; one entry point
 * stops at a terminator and the other keeps all units.
 */
#include "utils/program/collect_utf16_units.h"

namespace vemora {
namespace {

std::uint16_t unit_at(std::span<const std::uint8_t> data, std::size_t pair) {
  return static_cast<std::uint16_t>(data[2 * pair] | (data[2 * pair + 1] << 8));
}

}  // namespace

std::vector<std::uint16_t> collect_utf16_units(std::span<const std::uint8_t> data) {
  std::vector<std::uint16_t> units;
  // Five bytes give two pairs, so unit_at, which checks no bounds, never reads past the end.
  const std::size_t pairs = data.size() / 2;
  for (std::size_t i = 0; i < pairs; ++i) {
    const std::uint16_t unit = unit_at(data, i);
    if (unit == 0) break;
    units.push_back(unit);
  }
  return units;
}

std::vector<std::uint16_t> all_utf16_units(std::span<const std::uint8_t> data) {
  std::vector<std::uint16_t> units(data.size() / 2);
  for (std::size_t i = 0; i < units.size(); ++i) units[i] = unit_at(data, i);
  return units;
}

}  // namespace vemora
