// The URL standard's domain-to-ASCII step for hosts of special URLs.
//
// A host that is ASCII and has no label starting with "xn--" is only
// lower-cased. Any other goes through UTS #46 processing (libidn2):
// non-transitional, with the hyphen checks and the STD3 ASCII rules off and
// no DNS length check, so "例え.jp" becomes "xn--r8jz45g.jp" and full-width
// letters fold to ASCII, while an invalid Punycode label fails. The caller
// still applies the forbidden-code-point and IPv4 rules to the result.
// Stateless; any thread may call.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vemora {

// The ASCII form of `domain` (UTF-8, already percent-decoded), or nothing
// when it is not a valid domain.
std::optional<std::string> domain_to_ascii(std::string_view domain);

}  // namespace vemora
