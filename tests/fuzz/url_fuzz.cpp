// libFuzzer target for the WHATWG URL normaliser.
//
// Any bytes must parse to a URL or to nothing without a crash. A URL's
// serialisation must parse again to the same serialisation (the standard's
// serialiser is idempotent), and url_file_name must agree with the parse.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "support/url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto url = vemora::parse_url(input);
  const auto name = vemora::url_file_name(input);
  if (!url) {
    if (name) std::abort();
    return 0;
  }
  const std::string href = url->href();
  const auto again = vemora::parse_url(href);
  if (!again || again->href() != href) std::abort();
  (void)vemora::percent_encode_component(input);
  return 0;
}
