// The shape of a command as the dispatcher runs it.
//
// A body receives the application shell, the calling window's label and
// its arguments already read by the table's rules, and answers JSON text or
// an error text. Inline bodies run on the main thread inside the dispatcher;
// every other body runs as its own task on the pool its `Runs` names (see
// support/runtime.h): `task` on the runtime, `network_task` on the network
// pool (the body fetches from the catalogue), `wait_task` on the wait pool
// (the body waits on the registry or another process), `own_thread` on a
// thread of its own (the body waits on the user, for as long as the user
// likes, so no pool may hold it).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "bridge/args.h"
#include "platform/shell.h"
#include "support/result.h"

namespace vemora {

struct CommandContext {
  platform::Shell& shell;
  std::string window_label;
};

using CommandOutcome = Result<std::string>;  // JSON text of the reply
using CommandBody = CommandOutcome (*)(CommandContext&, const Args&);

enum class Runs { inline_main, task, network_task, wait_task, own_thread };

struct CommandSpec {
  std::string_view name;
  std::vector<ArgSpec> args;
  Runs runs;
  CommandBody body;
};

inline CommandOutcome reply_null() { return std::string("null"); }
inline CommandOutcome reply_bool(bool value) { return std::string(value ? "true" : "false"); }
// Success or the error text, as a command reply.
inline CommandOutcome reply_status(const Status& status) {
  return status.ok() ? reply_null() : CommandOutcome(make_error(status.error()));
}

}  // namespace vemora
