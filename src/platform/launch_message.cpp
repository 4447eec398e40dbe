// The hand-over message of the single-instance guard, shared by the Linux
// and the Windows guard.
#include <nlohmann/json.hpp>

#include "platform/single_instance.h"

namespace vemora::platform {

// The message never fails to encode and always fits the reader's bound: the
// running instance discards the arguments unread, so bytes that are not
// UTF-8 are replaced and an oversized list is left out rather than keeping
// the second launch from reaching the first.
std::string encode_launch(const SecondLaunch& launch) {
  constexpr auto replace = nlohmann::json::error_handler_t::replace;
  std::string text = nlohmann::json{{"args", launch.args}, {"cwd", launch.working_dir}}.dump(-1, ' ', false, replace);
  if (text.size() < kMaxLaunchMessage) return text;
  text = nlohmann::json{{"args", nlohmann::json::array()}, {"cwd", launch.working_dir}}.dump(-1, ' ', false, replace);
  if (text.size() < kMaxLaunchMessage) return text;
  return "{}";
}

// What could be read of the message; a launch all the same when nothing
// could (the connection itself is the request to come forward).
SecondLaunch decode_launch(const std::optional<std::string>& text) {
  SecondLaunch launch;
  if (!text) return launch;
  auto value = nlohmann::json::parse(*text, nullptr, false);
  if (!value.is_object()) return launch;
  if (value.contains("cwd") && value["cwd"].is_string()) launch.working_dir = value["cwd"];
  if (value.contains("args") && value["args"].is_array()) {
    for (const auto& arg : value["args"]) {
      if (arg.is_string()) launch.args.push_back(arg);
    }
  }
  return launch;
}

}  // namespace vemora::platform
