// Which of a file's icon sizes is taken, and the DIB byte order.
#include "platform/icon_choice.h"

#include <gtest/gtest.h>

#include "platform/bgra_pixels.h"

namespace vemora::platform {
namespace {

// A square image with one opaque pixel at (x, y).
IconImage dot(std::uint32_t size, std::uint32_t x, std::uint32_t y) {
  IconImage image{size, size, std::vector<std::uint8_t>(std::size_t{size} * size * 4, 0)};
  // Only the alpha byte is set; the colour stays black, as the reach test looks at opacity.
  image.rgba[(std::size_t{y} * size + x) * 4 + 3] = 255;
  return image;
}

// With a threshold of ceil(width * 0.618), a 256 image needs a coordinate of 159 and a 48 image
// one of 30. That is why 159 wins at once in the first case, while 158 in the second passes the
// choice on to the 48 image.
TEST(IconChoice, TheFirstSizeThatReachesOutWins) {
  struct Case {
    const char* name;
    std::vector<std::optional<IconImage>> by_size;  // jumbo, extra large, large, small
    // No value means that no icon came back, which differs from a chosen image whose width is 0.
    std::optional<std::uint32_t> chosen_width;
    // How many sizes were asked for: a size that reaches out must end the search.
    std::size_t tried;
  } cases[] = {
      {.name = "jumbo reaches out",
       .by_size = {dot(256, 159, 0), dot(48, 40, 40), dot(32, 1, 1), dot(16, 1, 1)},
       .chosen_width = 256,
       .tried = 1},
      {.name = "small icon in the jumbo corner",
       .by_size = {dot(256, 158, 158), dot(48, 30, 2), dot(32, 1, 1), dot(16, 1, 1)},
       .chosen_width = 48,
       .tried = 2},
      {.name = "none reaches out: the last extracted",
       .by_size = {dot(256, 1, 1), dot(48, 1, 1), dot(32, 1, 1), std::nullopt},
       .chosen_width = 32,
       .tried = 4},
      {.name = "only failures",
       .by_size = {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
       .chosen_width = std::nullopt,
       .tried = 4},
      {.name = "a zero-width image never reaches out",
       .by_size = {IconImage{}, std::nullopt, std::nullopt, std::nullopt},
       .chosen_width = 0u,
       .tried = 4},
  };
  for (const auto& c : cases) {
    std::size_t tried = 0;
    // The callback ignores the size it is given and hands out the next prepared answer, so tried
    // is both the call count and the index. A fifth call would run past by_size.
    auto chosen = choose_icon<int>({4, 2, 0, 1}, [&](int) { return c.by_size[tried++]; });
    EXPECT_EQ(tried, c.tried) << c.name;
    ASSERT_EQ(chosen.has_value(), c.chosen_width.has_value()) << c.name;
    if (chosen) {
      EXPECT_EQ(chosen->width, *c.chosen_width) << c.name;
    }
  }
}

TEST(IconChoice, BlueAndRedTradePlaces) {
  // Two pixels, so a swap that handled just the first one would show. Alpha keeps its place: 1, 2,
  // 3, 4 becomes 3, 2, 1, 4.
  const std::uint8_t bgra[] = {1, 2, 3, 4, 10, 20, 30, 40};
  const auto rgba = rgba_from_bgra(bgra, 2);
  EXPECT_EQ(rgba, (std::vector<std::uint8_t>{3, 2, 1, 4, 30, 20, 10, 40}));
  // Swapping back must restore the input, since the exchange is its own inverse.
  EXPECT_EQ(bgra_from_rgba(rgba.data(), 2), (std::vector<std::uint8_t>{1, 2, 3, 4, 10, 20, 30, 40}));
}

}  // namespace
}  // namespace vemora::platform
