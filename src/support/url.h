// Absolute URLs as the WHATWG URL Standard parses and writes them.
//
// `parse_url` reads an absolute URL (there is never a base URL here) the way
// a browser does: leading and trailing C0 controls and spaces are dropped,
// tabs and line breaks removed, the scheme and a special scheme's host
// lower-cased, a default port dropped, backslashes taken as slashes in
// special schemes, dot segments ("." ".." and their "%2e" spellings)
// resolved, and each component percent-encoded with its own set. The
// result's `href` is the URL as the standard serialises it.
//
// Hand-written because no Debian package implements WHATWG URLs; the
// domain-to-ASCII step of special hosts is libidn2's (support/idna.h).
// Stateless; any thread may call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vemora {

struct Url {
  std::string scheme;  // lower case, without ":"
  std::string username;
  std::string password;
  std::optional<std::string> host;    // serialised: domain, IPv4 dotted, or "[v6]"
  std::optional<std::uint16_t> port;  // absent when it is the scheme's default
  // A hierarchical path as its segments ("/a/b" is {"a","b"}), or the
  // opaque path of a URL such as "mailto:x" (then `opaque_path` is set).
  std::vector<std::string> path_segments;
  std::optional<std::string> opaque_path;
  std::optional<std::string> query;     // without "?"
  std::optional<std::string> fragment;  // without "#"

  bool special() const;
  std::string path() const;
  // The whole URL as the standard writes it.
  std::string href() const;
  // `href` without the fragment: what travels in a request.
  std::string href_without_fragment() const;
};

// The parsed URL, or nothing when `input` is not a valid absolute URL.
std::optional<Url> parse_url(std::string_view input);

// Why `input` is no valid absolute URL, as the URL parser words it:
// "relative URL without a base", "empty host", "invalid port number",
// "invalid IPv4 address", "invalid IPv6 address", "invalid international
// domain name" or "invalid domain character"; empty when it is one.
std::string url_error_text(std::string_view input);

// The last path segment exactly as the parsed URL holds it (escapes kept);
// nothing for text that is no absolute URL, for an opaque path and for an
// empty last segment (a path ending in "/").
std::optional<std::string> url_file_name(std::string_view address);

// `text` percent-encoded with the component set, for a value placed in a
// query or as one path segment: everything but ASCII letters, digits and
// "-._~!'()*" is escaped, so "&", "=", "+", "#", "/", "?" and "%" arrive as
// text (space as "%20", "+" as "%2B").
std::string percent_encode_component(std::string_view text);

}  // namespace vemora
