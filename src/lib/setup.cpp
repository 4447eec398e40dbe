/*
 * Prepares windows, version, database and stored data in the fixed order that setup_app sets.
 * Window steps first test that their window exists and discard the shell's failures, so a missing
 * window only skips its own part. After setup, the move listener keeps "main" at the position of
 * "start".
 */
#include "lib/setup.h"

#include "bridge/app_version.h"
#include "lib/startup_data.h"
#include "lib/windows7.h"
#include "platform/process.h"
#include "support/log.h"
#include "utils/window/round_region.h"

namespace vemora {
namespace {

void round_corners(platform::Shell& shell, const std::string& label) {
  if (!shell.has_window(label)) return;
  auto handle = shell.native_handle(label);
  // Only a win32 handle carries a value that the region call can use.
  if (!handle || handle->kind != platform::NativeHandle::Kind::win32) return;
  (void)set_window_corner_radius(shell, handle->value, kWindows7CornerRadius);
}

}  // namespace

void setup_version(const platform::AppContext& context) {
  std::string version = context.version.value_or("1.0.0");
  log_line("[SETUP] Reading version from " + context.config_file_name + ": " + version);
  set_app_version(std::move(version));
}

void setup_windows(platform::Shell& shell) {
  if (shell.has_window("setting")) (void)shell.hide("setting");
  // Other systems stop here, with "setting" hidden and no window regions changed.
  if (!is_windows_7()) return;
  round_corners(shell, "main");
  round_corners(shell, "setting");
  if (shell.has_window("setting")) (void)shell.hide("setting");
  round_corners(shell, "start");
}

void own_system_prompts(platform::Shell& shell) {
  if (!shell.has_window("main")) return;
  auto handle = shell.native_handle("main");
  if (handle && handle->kind == platform::NativeHandle::Kind::win32) platform::set_prompt_owner(handle->value);
}

void follow_start_window(platform::Shell& shell) {
  // The listener keeps a reference to the shell, which therefore has to outlive it.
  shell.on_moved("start", [&shell](platform::Position position) { (void)shell.set_position("main", position); });
}

void setup_titles_and_position(platform::Shell& shell, const platform::AppContext& context) {
  if (!shell.has_window("start")) return;
  const std::string title = context.product_name.value_or("");
  (void)shell.set_title("start", title);
  if (!shell.has_window("main")) return;
  (void)shell.set_title("main", title);
  // If the position of "start" cannot be read, "main" is placed at the default-constructed
  // position.
  platform::Position position;
  if (auto read = shell.outer_position("start")) position = *read;
  (void)shell.set_position("main", position);
  follow_start_window(shell);
}

Status setup_app(platform::Shell& shell, const platform::AppContext& context) {
  setup_windows(shell);
  own_system_prompts(shell);
  setup_version(context);
  // The database has to be initialised before setup_settings_and_downloads, which reads the
  // setting row and settles interrupted downloads.
  setup_init_database();
  setup_titles_and_position(shell, context);
  setup_settings_and_downloads(shell);
  return {};
}

// The second launch's arguments are not used; "main" is not shown when hidden.
void on_second_instance(platform::Shell& shell, std::vector<std::string>, std::string) {
  if (!shell.has_window("main")) return;
  (void)shell.unminimize("main");
  (void)shell.set_focus("main");
}

}  // namespace vemora
