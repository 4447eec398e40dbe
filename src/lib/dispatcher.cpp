#include "lib/dispatcher.h"

#include "lib/command_table.h"
#include "support/barrier.h"
#include "support/runtime.h"

namespace vemora {
namespace {

// The body's outcome, or the rejection of its arguments.
CommandOutcome outcome_of(const CommandSpec& spec, platform::Shell& shell, const platform::Invocation& call) {
  auto args = read_args(spec.name, spec.args, call.payload);
  if (!args) return make_error(args.error());
  CommandContext context{shell, call.window_label};
  return spec.body(context, *args);
}

// Answers the call exactly once: an exception out of the body becomes the
// rejection "internal error: WHAT" instead of ending the process.
// Background work the body starts is posted once the reply has gone.
void run_body(const CommandSpec& spec, platform::Shell& shell, const platform::Invocation& call) {
  AfterReply after_reply;
  CommandOutcome outcome = guarded_result([&] { return outcome_of(spec, shell, call); });
  if (outcome) {
    call.reply->resolve(std::move(outcome).value());
  } else {
    call.reply->reject(outcome.error());
  }
}

}  // namespace

bool invoke_handler(platform::Shell& shell, platform::Invocation call) {
  const CommandSpec* spec = find_command(call.command);
  if (spec == nullptr) return false;
  switch (spec->runs) {
    case Runs::inline_main: run_body(*spec, shell, call); break;
    case Runs::task: spawn([spec, &shell, call = std::move(call)] { run_body(*spec, shell, call); }); break;
    case Runs::network_task:
      spawn_network([spec, &shell, call = std::move(call)] { run_body(*spec, shell, call); });
      break;
    case Runs::wait_task: spawn_wait([spec, &shell, call = std::move(call)] { run_body(*spec, shell, call); }); break;
    case Runs::own_thread:
      spawn_thread([spec, &shell, call = std::move(call)] { run_body(*spec, shell, call); });
      break;
  }
  return true;
}

void dispatch(platform::Shell& shell, platform::Invocation call) {
  auto reply = call.reply;
  const std::string name = call.command;
  if (!invoke_handler(shell, std::move(call))) reply->reject("Command " + name + " not found");
}

}  // namespace vemora
