// The desktop application object: what the start-up code assembles before
// the shell runs.
//
// `run` is the whole life of the program's windows: it keeps the single
// instance (a second launch hands over to the running one and answers
// `forwarded`), creates the configured windows in table order, calls the
// setup hook once on the main thread and then runs the event loop until an
// exit is asked for. Builder calls happen on the main thread before `run`;
// the callbacks they register are called on the main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/app_context.h"
#include "platform/invocation.h"
#include "platform/shell.h"
#include "platform/uri_scheme.h"
#include "support/result.h"

namespace vemora::platform {

using SecondInstanceCallback =
    std::function<void(Shell& shell, std::vector<std::string> args, std::string working_dir)>;
using SetupHook = std::function<Status(Shell& shell, const AppContext& context)>;
using InvokeHandler = std::function<void(Shell& shell, Invocation call)>;

// How `run` ended: the exit code the program asked for, or the second
// launch that handed over to the running instance.
struct RunOutcome {
  int exit_code = 0;
  bool forwarded = false;
};

class DesktopApp {
 public:
  virtual ~DesktopApp() = default;
  virtual void single_instance(SecondInstanceCallback callback) = 0;
  virtual void register_uri_scheme(const std::string& scheme, SchemeHandler handler) = 0;
  virtual void setup(SetupHook hook) = 0;
  // Turns link clicks into opener calls (see the bridge script).
  virtual void opener_link_handling(bool on) = 0;
  virtual void invoke_handler(InvokeHandler handler) = 0;
  virtual Result<RunOutcome> run(AppContext context) = 0;
};

std::unique_ptr<DesktopApp> make_desktop_app();

}  // namespace vemora::platform
