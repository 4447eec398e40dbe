// What every HTTP request of ours asks of libcurl, whatever it does with
// the answer.
//
// The catalogue transport (api/http_client.h) and the installer transfers
// (utils/download/transfer_worker.h) each build their own easy handle per
// request and add their own limits and callbacks; what they share is here:
// the one global initialisation, the options that keep a request to http
// and https (also after a redirect, at most ten redirects) with the URL sent
// as written, the reading of an answer head's lines, and the failure texts
// the rest of the program recognises. Stateless apart from the one-time
// initialisation; any thread may call.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include <curl/curl.h>

namespace vemora {

// curl_global_init, once per process, before the first easy handle.
void init_curl_once();

// URL (already normalised; sent as written, dot segments and all), http and
// https only also after a redirect, up to ten redirects followed, no
// signals, and the bound on the connection attempt.
void set_request_basics(CURL* handle, const std::string& target, std::chrono::milliseconds connect_timeout);

// Whether a header line names `lower_name` ("location:"), in any case.
bool header_line_is(std::string_view line, std::string_view lower_name);

// The empty line that closes one answer's head.
bool ends_head(std::string_view line);

// Whether the answer whose head just ended is the final one, not an
// interim (1xx) answer or a redirect that is followed.
bool is_final_answer(long status, bool location_seen);

// "KIND for url (URL)".
std::string for_url(std::string_view kind, const std::string& url);

// The text of a failed transfer: a redirect that could not be followed,
// a body that broke off once the final head had come, or else a request
// that got no answer (resolve, connect, TLS, a silent server).
std::string request_failure_text(CURLcode code, long redirects, bool head_received, const std::string& url);

}  // namespace vemora
