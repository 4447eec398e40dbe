// Routing a page's command call to its body.
//
// `invoke_handler` runs on the main thread for every call. Inline commands
// run there and then; every other command becomes its own task (reading its
// arguments when it first runs), and nothing waits for it. A name outside
// the table is not handled; `dispatch` then rejects it the way the shell
// does. Each call is answered exactly once.
#pragma once

#include "platform/invocation.h"
#include "platform/shell.h"

namespace vemora {

// Handled (true) for the 45 names of the table, not handled otherwise.
bool invoke_handler(platform::Shell& shell, platform::Invocation call);

// The shell's side: invoke_handler, and "Command NAME not found" when it
// does not handle the call.
void dispatch(platform::Shell& shell, platform::Invocation call);

}  // namespace vemora
