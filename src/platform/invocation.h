// One command call from a page, as the bridge hands it to the dispatcher.
//
// The reply is one-shot: the first `resolve` or `reject` is delivered, later
// ones are dropped. A reply object destroyed unanswered rejects, so a page's
// promise never hangs. Replies may be sent from any thread; the bridge
// carries them to the page (or drops them when the page is gone).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace vemora::platform {

class Reply {
 public:
  // `deliver(ok, body)`: body is JSON text when ok, else the error text.
  explicit Reply(std::function<void(bool ok, std::string body)> deliver) : deliver_(std::move(deliver)) {}
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  ~Reply() { reject("command ended without a reply"); }

  void resolve(std::string json) { send(true, std::move(json)); }
  void reject(std::string text) { send(false, std::move(text)); }
  bool answered() const { return answered_.load(); }

 private:
  void send(bool ok, std::string body) {
    if (answered_.exchange(true)) return;
    if (deliver_) deliver_(ok, std::move(body));
  }
  std::function<void(bool, std::string)> deliver_;
  std::atomic<bool> answered_{false};
};

// A call carries JSON arguments, or raw bytes when the page sent a buffer.
using Payload = std::variant<nlohmann::json, std::vector<std::uint8_t>>;

struct Invocation {
  std::string command;
  Payload payload;
  std::string window_label;
  std::shared_ptr<Reply> reply;
};

}  // namespace vemora::platform
