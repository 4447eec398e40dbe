/*
 * Compares the application context built by generate_context with a literal table: identity,
 * granted windows, and the settings of each window in order. A deliberate change to a window's
 * configuration has to be made in the table as well.
 */
#include <gtest/gtest.h>

#include "config/app_config.h"

namespace vemora {
namespace {

TEST(GenerateContext, IdentityWindowsAndGrant) {
  const platform::AppContext context = generate_context();
  EXPECT_EQ(context.product_name, "澄澜应用商店");
  // Six characters of three UTF-8 bytes each give 18. The comparison above would still pass if the
  // compiler re-encoded both literals alike; the byte count would not.
  EXPECT_EQ(context.product_name->size(), 18u);
  EXPECT_EQ(context.version, "1.0.2");
  EXPECT_EQ(context.identifier, "VemoraStore");
  EXPECT_EQ(context.granted_windows, (std::vector<std::string>{"main"}));

  // Two fields are simplified: titled records only whether a title exists, not its text, and an
  // empty owner stands for a window without one.
  struct Expected {
    const char* label;
    const char* page;
    std::uint32_t width, height;
    bool centred, on_top, closable, takes_drops, titled;
    const char* owner;
    bool own_process, after_first_paint, card;
  } expected[] = {
      {.label = "main",
       .page = "/",
       .width = 1086,
       .height = 686,
       .centred = true,
       .on_top = false,
       .closable = true,
       .takes_drops = false,
       .titled = true,
       .owner = "",
       .own_process = false,
       .after_first_paint = false,
       .card = true},
      {.label = "start",
       .page = "/start/index.html",
       .width = 1086,
       .height = 686,
       .centred = true,
       .on_top = true,
       .closable = false,
       .takes_drops = true,
       .titled = false,
       .owner = "main",
       .own_process = true,
       .after_first_paint = false,
       .card = false},
      {.label = "setting",
       .page = "/setting",
       .width = 600,
       .height = 400,
       .centred = false,
       .on_top = false,
       .closable = false,
       .takes_drops = true,
       .titled = false,
       .owner = "main",
       .own_process = false,
       .after_first_paint = true,
       .card = true},
  };
  // A wrong count stops the test here, before the loop indexes past the end of the list.
  ASSERT_EQ(context.windows.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    // Rows are matched by position, so reordering the windows fails even if their settings are
    // unchanged. The label is added to the later messages to tell which window differs.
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
    // value_or lets an absent owner compare equal to the table's "", so an owner set to an empty
    // string would not be told apart.
    EXPECT_EQ(w.owner.value_or(""), e.owner) << e.label;
    EXPECT_EQ(w.own_web_process, e.own_process) << e.label;
    EXPECT_EQ(w.page_after_first_paint, e.after_first_paint) << e.label;
    EXPECT_EQ(w.shell_draws_card, e.card) << e.label;
  }
}

}  // namespace
}  // namespace vemora
