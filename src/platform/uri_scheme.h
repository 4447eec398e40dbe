// Asynchronous custom URI schemes.
//
// The shell holds each request of a registered scheme open and hands it to
// the scheme's handler on the main thread. The handler answers through the
// one-shot responder, from any thread and at any later time; the shell
// carries the answer back to the main thread and finishes the request with
// exactly the status, headers and body given. A responder dropped without an
// answer finishes the request with 500.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vemora::platform {

struct SchemeRequest {
  std::string uri;             // the full request URI
  std::string path_and_query;  // taken from `uri`: path plus "?" + query when present
};

struct SchemeResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::uint8_t> body;
};

using SchemeResponder = std::function<void(SchemeResponse)>;
using SchemeHandler = std::function<void(SchemeRequest, SchemeResponder)>;

}  // namespace vemora::platform
