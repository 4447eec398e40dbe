// The setup hook and the shell callbacks of start-up.
//
// `setup_app` runs once on the main thread after the shell has created
// "main", "start" and "setting" and before any page command is dispatched;
// each step ends before the next begins and nothing in it can stop the
// start-up (failed window operations are ignored, the data steps log their
// own failures). It uses only shell operations that do not wait for the
// main loop from another thread. `on_second_instance` and the listener of
// `follow_start_window` run on the main thread too.
#pragma once

#include <string>
#include <vector>

#include "platform/app_context.h"
#include "platform/shell.h"
#include "support/result.h"

namespace vemora {

inline constexpr std::int32_t kWindows7CornerRadius = 14;

Status setup_app(platform::Shell& shell, const platform::AppContext& context);
// Logs the configured version ("1.0.0" when none) and stores it.
void setup_version(const platform::AppContext& context);
// Hides "setting"; on Windows 7 gives the three windows rounded regions.
void setup_windows(platform::Shell& shell);
// The store's window "main" owns the system's prompts about the programs
// it starts (the elevation prompt of an installer), so they come up in
// front of it.
void own_system_prompts(platform::Shell& shell);
// Titles "start" and "main", places "main" at "start" and keeps it there.
void setup_titles_and_position(platform::Shell& shell, const platform::AppContext& context);
// "main" follows every later move of "start".
void follow_start_window(platform::Shell& shell);
void on_second_instance(platform::Shell& shell, std::vector<std::string> args, std::string working_dir);

}  // namespace vemora
