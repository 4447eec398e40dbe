// One catalogue request: base URL + path, GET, the whole body as text, read
// as the envelope `Resp` of the payload type the caller expects.
//
// `API_BASE_URL` is fixed when the program is built (the CMake cache
// variable VEMORA_API_BASE_URL); nothing at run time changes it. The
// functions here take the base as a parameter so tests can aim them at a
// server of their own; the command bodies pass `API_BASE_URL`. The body is
// decoded as UTF-8 with every invalid sequence replaced by U+FFFD before it
// is read; the HTTP status and headers are never looked at. Stateless: any
// number of calls may run at once from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "api/api_base_url.h"
#include "api/app_data_resp.h"
#include "api/catalogue_records.h"
#include "api/http_client.h"
#include "api/record_reader.h"
#include "support/result.h"

namespace vemora {

// The body bytes as UTF-8 text, invalid sequences replaced by U+FFFD.
std::string decode_body_text(std::string_view body);

// The envelope of base + path, or the transport's or the reader's text.
// `code` is not looked at.
template <typename T>
Result<Resp<T>> api_get(std::string_view base, std::string_view path, const HttpLimits& limits = kCatalogueLimits) {
  auto answer = http_get(std::string(base) + std::string(path), limits);
  if (!answer) return make_error(answer.error());
  return read_json<Resp<T>>(decode_body_text(answer->body));
}

// The success rule: `data` when `code` is 0, else `message` as the error.
template <typename T>
Result<T> success_data(Result<Resp<T>> envelope) {
  if (!envelope) return make_error(envelope.error());
  if (envelope->code != 0) return make_error(std::move(envelope->message));
  return std::move(envelope->data);
}

// The record of application `id` ("/api/v1/apps/" + id), after the success rule.
Result<AppDataResp> fetch_app_detail(std::string_view base, std::int64_t id,
                                     const HttpLimits& limits = kCatalogueLimits);
// The same from `API_BASE_URL`.
inline Result<AppDataResp> fetch_app_detail(std::int64_t id) { return fetch_app_detail(API_BASE_URL, id); }

}  // namespace vemora
