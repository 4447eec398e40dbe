/*
 * Answers a page's window and start-sequence commands through the shell in the command's context,
 * with small pure helpers for the arithmetic and lookups. Handlers test that a window exists
 * before acting on it, so a missing window makes that step a no-op with the usual reply. The start
 * sequence arrives in html_status as names: the first two pass main_show on to a window, the last
 * closes the start window and raises the flag that is_start reports.
 */
#include "lib/window_commands.h"

#include <atomic>

#include "lib/configured_identity.h"
#include "bridge/records.h"
#include "lib/windows7.h"
#include "support/url.h"
#include "utils/program/program_commands.h"

namespace vemora {
namespace {

std::atomic<bool> start_flag{false};

struct Frame {
  platform::Position position;
  platform::Size size;
};

// A window's outer frame, with (0, 0) for each part that cannot be read.
Frame frame_of(platform::Shell& shell, const std::string& label) {
  Frame frame;
  if (!shell.has_window(label)) return frame;
  if (auto position = shell.outer_position(label)) frame.position = *position;
  if (auto size = shell.outer_size(label)) frame.size = *size;
  return frame;
}

std::int32_t half_difference(std::uint32_t outer, std::uint32_t inner) {
  // Subtracting in 64 bits keeps an inner size larger than the outer one from wrapping: 800 minus
  // 1001 is -201, which halves to -101.
  const auto difference = static_cast<std::int32_t>(static_cast<std::int64_t>(outer) - inner);
  return difference >> 1;  // arithmetic in C++20: rounds toward negative infinity
}

}  // namespace

// An outer window at (100, 50) of 1000 x 700 puts an inner one of 600 x 500 at (300, 150).
platform::Position centred_over(platform::Position outer, platform::Size outer_size, platform::Size inner_size) {
  return {outer.x + half_difference(outer_size.width, inner_size.width),
          outer.y + half_difference(outer_size.height, inner_size.height)};
}

std::string version_text(const std::optional<std::string>& version) { return "V" + version.value_or("") + ".0"; }

bool is_web_address(const std::string& url) {
  auto parsed = parse_url(url);
  return parsed && (parsed->scheme == "http" || parsed->scheme == "https");
}

std::optional<std::string> first_executable(const std::vector<ProgramInfo>& programs, const std::string& name) {
  for (const ProgramInfo& program : programs) {
    if (program.display_name != name) continue;
    // The first match decides: an empty path ends the search even if a later program has the same
    // name.
    if (program.exe_path.empty()) return std::nullopt;
    return program.exe_path;
  }
  return std::nullopt;
}

}  // namespace vemora

namespace vemora::commands {

CommandOutcome is_windows_7(CommandContext&, const Args&) { return reply_bool(vemora::is_windows_7()); }

CommandOutcome is_start(CommandContext&, const Args&) { return reply_bool(start_flag.load()); }

CommandOutcome version_data(CommandContext&, const Args&) {
  return to_json(VersionReply{version_text(configured_identity().version)});
}

CommandOutcome setting_show(CommandContext& context, const Args&) {
  platform::Shell& shell = context.shell;
  // Without a main window the frame stays zero, so a 400 x 300 settings window would go to (-200,
  // -150).
  const Frame main = frame_of(shell, "main");
  if (!shell.has_window("setting")) return reply_null();
  (void)shell.set_title("setting", configured_identity().product_name.value_or(""));
  platform::Size own;
  if (auto size = shell.outer_size("setting")) own = *size;
  (void)shell.set_position("setting", centred_over(main.position, main.size, own));
  (void)shell.show("setting");
  return reply_null();
}

// The next show presents a freshly loaded settings page.
CommandOutcome setting_hide(CommandContext& context, const Args&) {
  platform::Shell& shell = context.shell;
  if (!shell.has_window("setting")) return reply_null();
  (void)shell.hide("setting");
  (void)shell.reload("setting");
  return reply_null();
}

CommandOutcome html_status(CommandContext& context, const Args& args) {
  platform::Shell& shell = context.shell;
  const std::string& name = args.text("name");
  if (name == "start_init") {
    if (shell.has_window("start")) (void)shell.emit("main_show", "\"\"");
  } else if (name == "start_leave") {
    if (shell.has_window("main")) {
      (void)shell.set_focus("main");
      (void)shell.emit("main_show", "\"\"");
    }
  } else if (name == "start_exit") {
    if (shell.has_window("start")) (void)shell.close("start");
    // Raised even when the start window is already gone; a repeated start_exit leaves it true.
    start_flag.exchange(true);
  }
  return reply_null();
}

// Only http and https addresses are opened: a page must not be able to
// start a program or open a local file through the system's handler.
CommandOutcome open_url(CommandContext& context, const Args& args) {
  const std::string& url = args.text("url");
  if (is_web_address(url)) (void)context.shell.open(url);
  return reply_null();
}

CommandOutcome open_installed_app(CommandContext& context, const Args& args) {
  // The page sends a display name, not a path, so what starts comes from the installed list.
  if (auto path = first_executable(list_installed_programs(), args.text("appName"))) {
    open_installed_program(context.shell, *path);
  }
  return reply_null();
}

}  // namespace vemora::commands
