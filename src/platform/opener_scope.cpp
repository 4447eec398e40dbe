/*
 * Compares a URL's raw opening characters with fixed prefixes, parsing nothing.
 */
#include "platform/opener_scope.h"

namespace vemora::platform {

bool opener_allows(std::string_view url) {
  for (std::string_view prefix : {"mailto:", "tel:", "http://", "https://"}) {
    if (url.starts_with(prefix)) return true;
  }
  // An empty URL also ends here.
  return false;
}

}  // namespace vemora::platform
