// Stand-in for the packed web pages, for builds without them: every request
// of the local origin answers one line of HTML.
#include <string_view>

#include "platform/uri_scheme.h"

namespace vemora {

platform::SchemeResponse serve_embedded_asset(std::string_view) {
  constexpr std::string_view page = "<!DOCTYPE html><meta charset=\"utf-8\"><title>澄澜应用商店</title><p>澄澜应用商店</p>\n";
  platform::SchemeResponse response;
  response.headers = {{"Content-Type", "text/html"}};
  response.body.assign(page.begin(), page.end());
  return response;
}

}  // namespace vemora
