#include "lib/dispatcher.h"

#include "lib/command_table.h"
#include "support/runtime.h"

namespace vemora {
namespace {

void run_body(const CommandSpec& spec, platform::Shell& shell, const platform::Invocation& call) {
  auto args = read_args(spec.name, spec.args, call.payload);
  if (!args) {
    call.reply->reject(args.error());
    return;
  }
  if (spec.body == nullptr) {
    call.reply->reject("not built yet: " + std::string(spec.name));
    return;
  }
  CommandContext context{shell, call.window_label};
  CommandOutcome outcome = spec.body(context, *args);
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
    case Runs::inline_main:
      run_body(*spec, shell, call);
      break;
    case Runs::task:
      spawn([spec, &shell, call = std::move(call)] { run_body(*spec, shell, call); });
      break;
    case Runs::blocking_task:
      spawn_blocking([spec, &shell, call = std::move(call)] { run_body(*spec, shell, call); });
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
