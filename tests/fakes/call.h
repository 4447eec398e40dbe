// Calling a command the way a page does, and waiting for its one reply.
#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "lib/dispatcher.h"
#include "lib/subsystem_seams.h"
#include "platform/invocation.h"

namespace vemora::test {

struct CallReply {
  bool ok = false;
  std::string body;  // JSON text when ok, else the error text
};

inline CallReply call_with_payload(platform::Shell& shell, const std::string& name, platform::Payload payload,
                                   const std::string& window = "main") {
  // Shared with the reply's callback, so a reply that comes after the wait below has given up
  // still finds a live promise. A second reply would make `set_value` throw.
  auto promise = std::make_shared<std::promise<CallReply>>();
  auto done = promise->get_future();
  auto reply = std::make_shared<platform::Reply>([promise](bool ok, std::string body) {
    promise->set_value(CallReply{ok, std::move(body)});
  });
  bind_subsystem_seams();
  dispatch(shell, platform::Invocation{name, std::move(payload), window, reply});
  // Gives up this function's own reference, so the Reply now lives only as long as the command
  // side holds it.
  reply.reset();
  // A command that stays silent for 30 seconds becomes a failed reply, so the test fails and does
  // not hang.
  if (done.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return {false, "<no reply>"};
  return done.get();
}

inline CallReply call_command(platform::Shell& shell, const std::string& name, const std::string& args_json = "{}",
                              const std::string& window = "main") {
  // Text that is not valid JSON throws here, before anything is dispatched.
  return call_with_payload(shell, name, platform::Payload{nlohmann::json::parse(args_json)}, window);
}

}  // namespace vemora::test
