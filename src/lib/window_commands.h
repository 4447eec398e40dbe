// The window and start-sequence commands, and the start flag.
//
// Each body runs as a task on the shared runtime; its window operations go
// through the shell, which carries them to the main thread. Failures of
// window operations, emits and the opener are ignored: every body answers
// its normal reply. The start flag goes from false to true once, at the
// first "start_exit", and is read and written atomically.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <vector>

#include "bridge/command.h"
#include "utils/program/installed_programs.h"

namespace vemora {

// x = mx + ((mw - sw) >> 1), the same for y: signed differences, halved by
// an arithmetic shift (toward negative infinity).
platform::Position centred_over(platform::Position outer, platform::Size outer_size, platform::Size inner_size);
// "V" + version + ".0"; the empty version when none is configured.
std::string version_text(const std::optional<std::string>& version);
// Only web addresses reach the opener from a page.
bool is_web_address(const std::string& url);
// The executable of the first program whose display name is `name` exactly;
// nothing when there is none or its path is empty.
std::optional<std::string> first_executable(const std::vector<ProgramInfo>& programs, const std::string& name);

}  // namespace vemora

namespace vemora::commands {

CommandOutcome is_windows_7(CommandContext& context, const Args& args);
CommandOutcome is_start(CommandContext& context, const Args& args);
CommandOutcome version_data(CommandContext& context, const Args& args);
CommandOutcome setting_show(CommandContext& context, const Args& args);
CommandOutcome setting_hide(CommandContext& context, const Args& args);
CommandOutcome html_status(CommandContext& context, const Args& args);
CommandOutcome open_url(CommandContext& context, const Args& args);
CommandOutcome open_installed_app(CommandContext& context, const Args& args);

}  // namespace vemora::commands
