#include <gtest/gtest.h>

#include "config/app_config.h"
#include "config/program_icon.h"

namespace vemora {
namespace {

TEST(GenerateContext, IdentityWindowsAndGrant) {
  const platform::AppContext context = generate_context();
  EXPECT_EQ(context.product_name, "澄澜应用商店");
  EXPECT_EQ(context.product_name->size(), 18u);
  EXPECT_EQ(context.version, "1.0.2");
  EXPECT_EQ(context.identifier, "VemoraStore");
  EXPECT_EQ(context.granted_windows, (std::vector<std::string>{"main"}));

  struct Expected {
    const char* label;
    const char* page;
    std::uint32_t width, height;
    bool centred, on_top, closable, takes_drops, titled;
    const char* owner;
    bool own_process, after_first_paint, card;
  } expected[] = {
      {.label = "main", .page = "/", .width = 1086, .height = 686, .centred = true, .on_top = false, .closable = true,
       .takes_drops = false, .titled = true, .owner = "", .own_process = false, .after_first_paint = false,
       .card = true},
      {.label = "start", .page = "/start/index.html", .width = 1086, .height = 686, .centred = true, .on_top = true,
       .closable = false, .takes_drops = true, .titled = false, .owner = "main", .own_process = true,
       .after_first_paint = false, .card = false},
      {.label = "setting", .page = "/setting", .width = 600, .height = 400, .centred = false, .on_top = false,
       .closable = false, .takes_drops = true, .titled = false, .owner = "main", .own_process = false,
       .after_first_paint = true, .card = true},
  };
  ASSERT_EQ(context.windows.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& w = context.windows[i];
    const auto& e = expected[i];
    EXPECT_EQ(w.label, e.label);
    EXPECT_EQ(w.page, e.page) << e.label;
    EXPECT_EQ(w.width, e.width) << e.label;
    EXPECT_EQ(w.height, e.height) << e.label;
    EXPECT_EQ(w.centred, e.centred) << e.label;
    EXPECT_EQ(w.always_on_top, e.on_top) << e.label;
    EXPECT_EQ(w.closable, e.closable) << e.label;
    EXPECT_EQ(w.shell_takes_drops, e.takes_drops) << e.label;
    EXPECT_EQ(w.title.has_value(), e.titled) << e.label;
    EXPECT_EQ(w.owner.value_or(""), e.owner) << e.label;
    EXPECT_EQ(w.own_web_process, e.own_process) << e.label;
    EXPECT_EQ(w.page_after_first_paint, e.after_first_paint) << e.label;
    EXPECT_EQ(w.shell_draws_card, e.card) << e.label;
  }
}

TEST(ProgramIcon, Is256SquareRgbaWithTransparentCorners) {
  const platform::IconImage icon = load_program_icon();
  EXPECT_EQ(icon.width, 256u);
  EXPECT_EQ(icon.height, 256u);
  ASSERT_EQ(icon.rgba.size(), 262144u);
  auto alpha = [&](int x, int y) { return icon.rgba[(static_cast<std::size_t>(y) * 256 + x) * 4 + 3]; };
  EXPECT_EQ(alpha(0, 0), 0);
  EXPECT_EQ(alpha(255, 255), 0);
  EXPECT_EQ(alpha(75, 75), 255);   // inside the first tile
  EXPECT_EQ(alpha(128, 128), 0);   // the gap between the tiles
}

}  // namespace
}  // namespace vemora
