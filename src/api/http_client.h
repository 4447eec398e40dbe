// The catalogue's HTTP transport.
//
// Every request builds its own libcurl easy handle, sends one request and
// reads the whole answer body into memory; nothing (connection, cookie,
// handle) is shared between requests, so any number of requests may run at
// once from any thread. Only http and https are fetched, also after a
// redirect; at most ten redirects are followed. The URL is normalised by
// the WHATWG parser first and handed to curl as written (curl is told not
// to squash dot segments again). The HTTP status and headers are never
// judged here: any answer with a complete body is an answer.
//
// Failures come back as the texts the rest of the program recognises:
// "builder error" (the URL does not parse), "builder error for url (URL)"
// (a scheme other than http or https), "error sending request for url
// (URL)" (resolve, connect, TLS, or no answer head), "error following
// redirect for url (URL)" and "error decoding response body" (the body was
// cut off or stalled). URL is the normalised URL.
//
// A dead server must not hold a task forever: a connection attempt gives up
// after `connect_timeout`, and a transfer that receives no byte for
// `stall_timeout` is abandoned. There is no cap on the total time, so a
// slow but moving download of a large body still completes.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "support/result.h"

namespace vemora {

struct HttpLimits {
  std::chrono::milliseconds connect_timeout{std::chrono::seconds(30)};
  std::chrono::seconds stall_timeout{60};
};

struct HttpAnswer {
  long status = 0;
  std::string body;  // the raw bytes
};

// GET of `url` with no header of the program's own.
Result<HttpAnswer> http_get(std::string_view url, const HttpLimits& limits = HttpLimits{});

// POST of `json` with "Content-Type: application/json".
Result<HttpAnswer> http_post_json(std::string_view url, std::string_view json,
                                  const HttpLimits& limits = HttpLimits{});

}  // namespace vemora
