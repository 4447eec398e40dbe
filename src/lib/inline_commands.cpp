/*
 * Carries out window requests through the shell. Minimizing and dragging skip a missing window and
 * ignore failures, so the page gets null either way, while the corner radius command passes its
 * status on.
 */
#include "lib/inline_commands.h"

#include "utils/window/round_region.h"

namespace vemora::commands {

CommandOutcome exit(CommandContext& context, const Args&) {
  context.shell.exit(0);
  return reply_null();
}

CommandOutcome minimize(CommandContext& context, const Args&) {
  if (context.shell.has_window("main")) (void)context.shell.minimize("main");
  return reply_null();
}

CommandOutcome dragging(CommandContext& context, const Args& args) {
  const std::string& label = args.text("name");
  if (context.shell.has_window(label)) (void)context.shell.start_dragging(label);
  return reply_null();
}

CommandOutcome set_window_corner_radius(CommandContext& context, const Args& args) {
  // The qualifier is needed: unqualified, the name would find this command itself.
  return reply_status(vemora::set_window_corner_radius(context.shell, args.integer("hwndValue"), args.int32("radius")));
}

}  // namespace vemora::commands
