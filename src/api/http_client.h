// The catalogue's HTTP transport.
//
// Every request builds its own libcurl easy handle, sends one request and
// reads the answer body into memory, or hands it piece by piece to a sink
// (the image cache streams into its file); nothing (connection, cookie,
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
// A dead or trickling server must not hold a network worker for long: a
// connection attempt gives up after `connect_timeout`, a transfer that
// receives no byte for `stall_timeout` is abandoned, and the whole request
// ends after `total_timeout` (60 s for catalogue JSON, 30 s for an image;
// the bound fails like any other send or body failure). A body longer than
// `max_body_bytes` (64 MiB for catalogue JSON, 20 MiB for an image) fails
// with "error decoding response body (larger than N MiB)", before it is
// read when the head announces its length; like the other body failures it
// counts as a network failure. Installer transfers have their own client
// and no such bounds.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "support/result.h"

namespace vemora {

struct HttpLimits {
  std::chrono::milliseconds connect_timeout{std::chrono::seconds(30)};
  std::chrono::seconds stall_timeout{60};
  std::chrono::milliseconds total_timeout{std::chrono::seconds(60)};  // 0: no bound
  std::uint64_t max_body_bytes = std::uint64_t{64} << 20;             // 0: no cap
};

inline constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

// Catalogue JSON (the defaults) and remote images.
inline constexpr HttpLimits kCatalogueLimits{};
inline constexpr HttpLimits kImageLimits{std::chrono::seconds(30), std::chrono::seconds(60), std::chrono::seconds(30),
                                         20 * kMiB};

// Whether a failure text says that the server could not be reached or that
// its answer broke off ("error sending request for url ...", "error
// decoding response body ..."), rather than that it answered amiss.
bool is_network_failure(std::string_view text);

// "error decoding response body (larger than N MiB)" for a cap of N MiB.
std::string body_too_large_text(std::uint64_t max_body_bytes);

// Receives the body in pieces as they arrive; false stops the transfer (the
// sink keeps its own reason, and the request fails with the body text).
using BodySink = std::function<bool(std::string_view piece)>;

// GET of `url`, the body handed to `sink` piece by piece; the HTTP status.
Result<long> http_get_streamed(std::string_view url, const BodySink& sink, const HttpLimits& limits = HttpLimits{});

struct HttpAnswer {
  long status = 0;
  std::string body;  // the raw bytes
};

// GET of `url` with no header of the program's own.
Result<HttpAnswer> http_get(std::string_view url, const HttpLimits& limits = HttpLimits{});

// POST of `json` with "Content-Type: application/json".
Result<HttpAnswer> http_post_json(std::string_view url, std::string_view json, const HttpLimits& limits = HttpLimits{});

}  // namespace vemora
