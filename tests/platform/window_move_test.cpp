// When a page's request to drag its window begins a move.
#include "platform/window_move.h"

#include <gtest/gtest.h>

namespace vemora::platform {
namespace {

TEST(WindowMove, OnlyAPressStillHeldBeginsAMove) {
  struct Case {
    const char* name;
    bool press_held;
    bool button_down;
    bool begins;
  } cases[] = {
      {"the press is held", true, true, true},
      {"a quick tap, released before the request came", true, false, false},
      {"the release reached the window", false, false, false},
      {"the button is down for a press the window never saw", false, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(window_move_may_begin(c.press_held, c.button_down), c.begins) << c.name;
  }
}

}  // namespace
}  // namespace vemora::platform
