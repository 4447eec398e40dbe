// UTF-16 units from a registry value's bytes, up to the first zero unit.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "utils/program/collect_utf16_units.h"

namespace vemora {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Units = std::vector<std::uint16_t>;

// Pairs raw bytes into 16-bit units, low byte first, so {0x00, 0x4E} becomes 0x4E00. An odd last
// byte is dropped, as in {0x41, 0x00, 0x42}, and a missing terminator is accepted. The lone
// surrogate 0xD83D passes through unchanged.
TEST(CollectUtf16Units, CutsAtTheFirstZeroUnit) {
  struct Case {
    Bytes data;
    Units units;
  } cases[] = {
      {{}, {}},
      {{0x41}, {}},
      {{0x41, 0x00, 0x42, 0x00, 0x00, 0x00}, {0x0041, 0x0042}},
      {{0x41, 0x00, 0x00, 0x00, 0x42, 0x00}, {0x0041}},
      {{0x00, 0x00, 0x41, 0x00}, {}},
      {{0x41, 0x00, 0x42, 0x00}, {0x0041, 0x0042}},
      {{0x41, 0x00, 0x42}, {0x0041}},
      {{0x00, 0x4E}, {0x4E00}},
      {{0x3D, 0xD8}, {0xD83D}},
  };
  for (const Case& c : cases) EXPECT_EQ(collect_utf16_units(c.data), c.units) << testing::PrintToString(c.data);
}

}  // namespace
}  // namespace vemora
