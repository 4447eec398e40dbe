// The compiled-in configuration the desktop shell starts from.
//
// An `AppContext` is built once by `generate_context` (on a thread of its
// own, before the shell exists), handed to the shell by value and read-only
// from then on, so the shell's threads share it without locks. Sizes are
// logical pixels; the shell scales them by the monitor's scale factor.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/icon_image.h"

namespace vemora::platform {

struct WindowSpec {
  std::string label;
  std::string page;                  // path on the local origin, "/" first
  std::optional<std::string> title;  // the shell's default title when absent
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool centred = false;
  std::optional<std::string> owner;  // stays above this window
  bool always_on_top = false;
  bool closable = true;            // by the system close command (Alt+F4)
  bool shell_takes_drops = false;  // dropped files never reach the page
  // Its page runs in a web process of its own, which ends with the window;
  // the others share the first window's.
  bool own_web_process = false;
  // Where it shares the first window's web process, its page loads once the
  // first window's page has marked its first paint (at the latest after a
  // bound), so a window shown only later does not compete with that page's
  // start.
  bool page_after_first_paint = false;
  // The shell draws the window's rounded card and its shadow around an
  // opaque page (src/platform/gtk.window_card.h); else the page draws them.
  bool shell_draws_card = false;
};

struct AppContext {
  std::optional<std::string> product_name;
  std::optional<std::string> version;
  std::string identifier;
  // Named in the version line of the start-up log.
  std::string config_file_name;
  std::vector<WindowSpec> windows;  // created in this order
  // Labels whose pages may use the shell's own page-side operations.
  std::vector<std::string> granted_windows;
  IconImage icon;
};

}  // namespace vemora::platform
