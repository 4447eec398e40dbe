// The four commands that run on the main thread inside the dispatcher.
#pragma once

#include "bridge/command.h"

namespace vemora::commands {

CommandOutcome exit(CommandContext& context, const Args& args);
CommandOutcome minimize(CommandContext& context, const Args& args);
CommandOutcome dragging(CommandContext& context, const Args& args);
CommandOutcome set_window_corner_radius(CommandContext& context, const Args& args);

}  // namespace vemora::commands
