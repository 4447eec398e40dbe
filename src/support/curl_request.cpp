#include "support/curl_request.h"

#include <mutex>

#include "support/ascii.h"

namespace vemora {
namespace {

constexpr long kMaxRedirects = 10;

}  // namespace

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void set_request_basics(CURL* handle, const std::string& target, std::chrono::milliseconds connect_timeout) {
  curl_easy_setopt(handle, CURLOPT_URL, target.c_str());
  curl_easy_setopt(handle, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect_timeout.count()));
}

bool header_line_is(std::string_view line, std::string_view lower_name) {
  return line.size() >= lower_name.size() && ascii_iequals(line.substr(0, lower_name.size()), lower_name);
}

bool ends_head(std::string_view line) { return line == "\r\n" || line == "\n"; }

bool is_final_answer(long status, bool location_seen) {
  const bool interim = status >= 100 && status < 200;
  const bool redirect = status >= 300 && status < 400 && location_seen;
  return !interim && !redirect;
}

std::string for_url(std::string_view kind, const std::string& url) {
  return std::string(kind) + " for url (" + url + ")";
}

std::string request_failure_text(CURLcode code, long redirects, bool head_received, const std::string& url) {
  if (code == CURLE_TOO_MANY_REDIRECTS) return for_url("error following redirect", url);
  // The scheme was checked before sending, so an unsupported protocol or a
  // malformed URL after a redirect comes from the Location header.
  if ((code == CURLE_UNSUPPORTED_PROTOCOL || code == CURLE_URL_MALFORMAT) && redirects > 0) {
    return for_url("error following redirect", url);
  }
  if (head_received) return "error decoding response body";
  // Resolve, connect, TLS, a silent server or an answer that is not HTTP/1.x
  // (curl reports HTTP/0.9 as an unsupported protocol).
  return for_url("error sending request", url);
}

}  // namespace vemora
