/*
 * Runs one blocking libcurl transfer per call and turns its outcome into a status or an error
 * text. The request functions all end in perform(), which checks the URL, sets up a handle and
 * waits in curl_easy_perform; into_memory() wraps it with a sink that gathers the body. Meanwhile
 * on_header and on_body note in a Transfer on perform()'s stack what has arrived and why a
 * callback stopped. perform() reads those notes afterwards, because curl reports a passed cap and
 * a throwing sink alike as a write error.
 */
#include "api/http_client.h"

#include <exception>

#include "support/curl_request.h"
#include "support/url.h"

namespace vemora {
namespace {

// What the callbacks learn while one transfer runs.
struct Transfer {
  CURL* handle = nullptr;
  const BodySink* sink = nullptr;
  std::uint64_t max_body_bytes = 0;
  std::uint64_t received = 0;
  bool too_large = false;
  std::exception_ptr sink_failure;  // thrown by the sink; rethrown once curl has returned
  // Belongs to the head being read and is cleared when that head ends, so a redirect's Location
  // cannot count towards the next answer.
  bool location_seen = false;
  bool head_received = false;  // the head of the final (non-redirect) answer
};

// Counts a piece before handing it on, so the piece that passes the cap never reaches the sink,
// while a body of exactly the cap is accepted. Returning 0 for a non-empty piece makes curl abort.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  transfer->head_received = true;
  transfer->received += length;
  if (transfer->max_body_bytes != 0 && transfer->received > transfer->max_body_bytes) {
    transfer->too_large = true;
    return 0;  // curl stops with a write error
  }
  // Nothing may unwind through curl's C frames.
  try {
    if (!(*transfer->sink)(std::string_view(data, length))) return 0;
  } catch (...) {
    transfer->sink_failure = std::current_exception();
    return 0;
  }
  return length;
}

// Called once per header line; the empty line closes one answer's head.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  if (header_line_is(line, "location:")) transfer->location_seen = true;
  if (ends_head(line)) {
    long code = 0;
    curl_easy_getinfo(transfer->handle, CURLINFO_RESPONSE_CODE, &code);
    if (is_final_answer(code, transfer->location_seen)) transfer->head_received = true;
    transfer->location_seen = false;
  }
  return size * count;
}

// The cap is tested first because it shows up in two ways: curl refusing an announced length, or
// on_body stopping the transfer. A malformed URL counts as a builder error only before any
// redirect, when it must be the caller's own.
std::string failure_text(CURLcode code, const Transfer& transfer, long redirects, const std::string& url) {
  if (transfer.too_large || code == CURLE_FILESIZE_EXCEEDED) return body_too_large_text(transfer.max_body_bytes);
  if (code == CURLE_URL_MALFORMAT && redirects == 0) return for_url("builder error", url);
  return request_failure_text(code, redirects, transfer.head_received, url);
}

// Frees handle and header list on every way out of perform(), including the rethrow of a sink's
// exception.
struct CurlHandle {
  CURL* handle = curl_easy_init();
  curl_slist* headers = nullptr;
  ~CurlHandle() {
    if (headers) curl_slist_free_all(headers);
    if (handle) curl_easy_cleanup(handle);
  }
};

// A null `post_json` means GET; a pointer to an empty string still sends a POST.
Result<long> perform(std::string_view raw_url, const std::string* post_json, const BodySink& sink,
                     const HttpLimits& limits) {
  const auto parsed = parse_url(raw_url);
  if (!parsed) return make_error("builder error");
  const std::string url = parsed->href();
  if (parsed->scheme != "http" && parsed->scheme != "https") return make_error(for_url("builder error", url));

  // Must precede curl_easy_init, which would otherwise do curl's global set-up itself.
  init_curl_once();
  CurlHandle curl;
  if (!curl.handle) return make_error("builder error");
  Transfer transfer;
  transfer.handle = curl.handle;
  transfer.sink = &sink;
  transfer.max_body_bytes = limits.max_body_bytes;
  CURL* h = curl.handle;
  const std::string target = parsed->href_without_fragment();
  set_request_basics(h, target, limits.connect_timeout);
  // Less than one byte per second throughout the stall time ends the transfer.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.stall_timeout.count()));
  if (limits.total_timeout.count() > 0) {
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total_timeout.count()));
  }
  if (limits.max_body_bytes != 0) {
    // Refuses an announced length at once; the write callback counts the rest.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_body_bytes));
  }
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  if (post_json) {
    curl.headers = curl_slist_append(curl.headers, "Content-Type: application/json");
    // An empty value removes the header, so curl does not wait for a "100 Continue" before sending
    // a large body.
    curl.headers = curl_slist_append(curl.headers, "Expect:");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, curl.headers);
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(post_json->size()));
    // curl keeps only the pointer, so the string must live until curl_easy_perform returns.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, post_json->c_str());
  }

  const CURLcode code = curl_easy_perform(h);
  // Comes before the check of `code`, which would otherwise turn the sink's exception into a plain
  // error text.
  if (transfer.sink_failure) std::rethrow_exception(transfer.sink_failure);
  if (code != CURLE_OK) {
    long redirects = 0;
    curl_easy_getinfo(h, CURLINFO_REDIRECT_COUNT, &redirects);
    return make_error(failure_text(code, transfer, redirects, url));
  }
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

Result<HttpAnswer> into_memory(std::string_view url, const std::string* post_json, const HttpLimits& limits) {
  HttpAnswer answer;
  const BodySink sink = [&answer](std::string_view piece) {
    answer.body.append(piece);
    return true;
  };
  auto status = perform(url, post_json, sink, limits);
  if (!status) return make_error(status.error());
  answer.status = *status;
  return answer;
}

}  // namespace

// The text of body_too_large_text() matches the second prefix, so rewording it there changes the
// result here.
bool is_network_failure(std::string_view text) {
  return text.starts_with("error sending request for url") || text.starts_with("error decoding response body");
}

// Whole MiB, rounded down: 20971520 / 1048576 gives 20.
std::string body_too_large_text(std::uint64_t max_body_bytes) {
  return "error decoding response body (larger than " + std::to_string(max_body_bytes / kMiB) + " MiB)";
}

Result<HttpAnswer> http_get(std::string_view url, const HttpLimits& limits) {
  return into_memory(url, nullptr, limits);
}

Result<HttpAnswer> http_post_json(std::string_view url, std::string_view json, const HttpLimits& limits) {
  const std::string body(json);
  return into_memory(url, &body, limits);
}

Result<long> http_get_streamed(std::string_view url, const BodySink& sink, const HttpLimits& limits) {
  return perform(url, nullptr, sink, limits);
}

}  // namespace vemora
