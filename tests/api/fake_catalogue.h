// A scripted catalogue for the command and cache tests.
//
// A loopback server answering each request target from a table the test
// fills (exact target, or a path prefix ending in "*"); anything else gets
// an HTML 404 page. It counts what it was asked. Helpers build envelope and
// record texts. Thread-safe.
#pragma once

#include <algorithm>
#include <map>
#include <mutex>
#include <string>

#include "api/app_data_resp.h"
#include "api/loopback_server.h"

namespace vemora::test {

inline std::string envelope(const std::string& data, int code = 0, const std::string& message = "") {
  return "{\"code\":" + std::to_string(code) + ",\"message\":\"" + message + "\",\"data\":" + data + "}";
}

inline AppDataResp app_record(std::int64_t id, std::int64_t updated_at = 0, const std::string& name = "") {
  AppDataResp r;
  r.app_id = id;
  r.updated_at = updated_at;
  r.app_name = name.empty() ? "应用" + std::to_string(id) : name;
  r.tags = nlohmann::json::array();
  return r;
}

class FakeCatalogue {
 public:
  FakeCatalogue() : server_([this](const SeenRequest& request) { return reply_for(request.target); }) {}

  void answer(const std::string& target, const std::string& body, int status = 200) {
    std::lock_guard lock(mutex_);
    answers_[target] = {status, body};
  }
  std::string base() const { return server_.base(); }
  std::vector<std::string> targets() { return server_.targets(); }
  long count(const std::string& target) {
    const auto all = targets();
    return std::count(all.begin(), all.end(), target);
  }

 private:
  RawReply reply_for(const std::string& target) {
    std::lock_guard lock(mutex_);
    auto found = answers_.find(target);
    if (found == answers_.end()) {
      for (const auto& [key, value] : answers_) {
        if (!key.empty() && key.back() == '*' && target.rfind(key.substr(0, key.size() - 1), 0) == 0) {
          return RawReply::http(value.first, value.second);
        }
      }
      return RawReply::http(404, "<html>not found</html>", "text/html");
    }
    return RawReply::http(found->second.first, found->second.second);
  }

  std::mutex mutex_;
  std::map<std::string, std::pair<int, std::string>> answers_;
  LoopbackServer server_;
};

}  // namespace vemora::test
