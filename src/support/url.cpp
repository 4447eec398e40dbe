/*
 * Turns text into a Url and writes it back in normal form. parse_url_or_say_why cleans the input,
 * takes off the scheme, then the fragment, then the query, and passes what remains to
 * parse_special_hierarchy or parse_other_hierarchy, which fill host and path through
 * parse_authority, parse_host and parse_path. The scheme must be stored first, since special() and
 * default_port decide how later parts are read. Failures travel as an empty result, with `why`
 * pointing at one of the constant messages; parse_url drops that message and url_error_text
 * returns it. Url::href joins the stored, already encoded parts without encoding them again.
 */
#include "support/url.h"

#include "support/ascii.h"
#include "support/idna.h"

#include <array>
#include <charconv>
#include <cstdio>

namespace vemora {
namespace {

// Why a URL does not parse, in the words of the URL parser's messages.
constexpr const char* kEmptyHost = "empty host";
constexpr const char* kInvalidPort = "invalid port number";
constexpr const char* kInvalidIpv4 = "invalid IPv4 address";
constexpr const char* kInvalidIpv6 = "invalid IPv6 address";
constexpr const char* kInvalidDomainName = "invalid international domain name";
constexpr const char* kInvalidDomainCharacter = "invalid domain character";

// ---- character classes and percent-encoding --------------------------------

bool is_c0_or_space(unsigned char c) { return c <= 0x20; }
bool is_alpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_hex(unsigned char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Callers check is_hex first; other characters give a meaningless number. Lower-casing lets one
// subtraction serve both cases: 'F' becomes 'f' - 'a' + 10 = 15.
int hex_value(unsigned char c) {
  if (is_digit(c)) return c - '0';
  return ascii_lower(static_cast<char>(c)) - 'a' + 10;
}
int hex_value(char c) { return hex_value(static_cast<unsigned char>(c)); }

enum class EncodeSet { c0, fragment, query, special_query, path, userinfo, component };

// query, path, userinfo and component build on one another, while fragment stands apart because it
// escapes '`' but not '#'. '%' is only in component, so escapes already present in a URL pass
// through the other sets unchanged instead of "%20" turning into "%2520".
bool in_set(unsigned char c, EncodeSet set) {
  if (c < 0x20 || c > 0x7E) return true;
  if (set == EncodeSet::c0) return false;
  if (set == EncodeSet::fragment) return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
  const bool query = c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
  if (set == EncodeSet::query) return query;
  if (set == EncodeSet::special_query) return query || c == '\'';
  const bool path = query || c == '?' || c == '^' || c == '`' || c == '{' || c == '}';
  if (set == EncodeSet::path) return path;
  const bool userinfo = path || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' || c == '[' || c == '\\' ||
                        c == ']' || c == '^' || c == '|';
  if (set == EncodeSet::userinfo) return userinfo;
  return userinfo || c == '$' || c == '%' || c == '&' || c == '+' || c == ',';
}

void append_encoded(std::string& out, std::string_view text, EncodeSet set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (in_set(c, set)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    } else {
      out += ch;
    }
  }
}

std::string encoded(std::string_view text, EncodeSet set) {
  std::string out;
  append_encoded(out, text, set);
  return out;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // A '%' without two hex digits after it is kept as text: "%4" and "%zz" come out unchanged,
    // while "%41" gives 4 * 16 + 1 = 65, 'A'.
    if (c == '%' && i + 2 < text.size() && is_hex(static_cast<unsigned char>(text[i + 1])) &&
        is_hex(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// ---- schemes ---------------------------------------------------------------

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool is_special_scheme(std::string_view scheme) { return scheme == "file" || default_port(scheme).has_value(); }

// ---- hosts -----------------------------------------------------------------

bool is_forbidden_host_char(unsigned char c) {
  switch (c) {
    case 0:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|': return true;
    default: return false;
  }
}

// Applied to a domain after percent-decoding, so a '%' still present was no escape, or came from
// decoding "%25", and is refused.
bool is_forbidden_domain_char(unsigned char c) {
  return is_forbidden_host_char(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// One IPv4 part: decimal, "0x" hex or leading-zero octal; nothing if invalid.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  int radix = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    radix = 16;
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    radix = 8;
    part.remove_prefix(1);
  }
  if (part.empty()) return 0;
  std::uint64_t value = 0;
  for (char ch : part) {
    const auto c = static_cast<unsigned char>(ch);
    int digit;
    if (radix == 16 && is_hex(c)) digit = hex_value(c);
    else if (radix == 10 && is_digit(c)) digit = c - '0';
    else if (radix == 8 && c >= '0' && c <= '7') digit = c - '0';
    else return std::nullopt;
    value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
    if (value > 0xFFFFFFFFFFull) value = 0xFFFFFFFFFFull;  // saturate; too large either way
  }
  return value;
}

// Yields at least one part, even for empty text, so callers may use back() at once. Empty parts
// are kept: "a..b" gives "a", "" and "b".
std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(sep, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return parts;
}

// Whether the host is to be read as IPv4: its last non-empty label is a number.
bool ends_in_a_number(std::string_view host) {
  auto parts = split(host, '.');
  // One trailing dot is dropped, as in "1.2.3.4."; a second one leaves an empty last label, which
  // is no number.
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  bool all_digits = !last.empty();
  for (char c : last) all_digits = all_digits && is_digit(static_cast<unsigned char>(c));
  if (all_digits) return true;
  return parse_ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view host) {
  auto parts = split(host, '.');
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto n = parse_ipv4_number(part);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  const std::size_t rest = 5 - numbers.size();
  if (numbers.back() >= (1ull << (8 * rest))) return std::nullopt;
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  char buf[32];
  std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", static_cast<unsigned>((address >> 24) & 255),
                static_cast<unsigned>((address >> 16) & 255), static_cast<unsigned>((address >> 8) & 255),
                static_cast<unsigned>(address & 255));
  return std::string(buf);
}

std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view in) {
  std::array<std::uint16_t, 8> address{};
  int piece = 0;
  // Index of the piece just after "::", or -1 while none was seen. The "::" itself takes up one
  // piece, so it stands for at least one zero.
  int compress = -1;
  std::size_t p = 0;
  // Gives -1 past the end, so the lookaheads below need no bounds checks of their own.
  const auto at = [&](std::size_t i) -> int { return i < in.size() ? static_cast<unsigned char>(in[i]) : -1; };
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    compress = ++piece;
  }
  while (at(p) != -1) {
    if (piece == 8) return std::nullopt;
    // The ':' that ends a piece is consumed further down, so one found here is the second half of
    // "::". Only one gap is allowed, since two would leave their lengths undecided.
    if (at(p) == ':') {
      if (compress != -1) return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    while (length < 4 && at(p) != -1 && is_hex(static_cast<unsigned char>(at(p)))) {
      value = value * 16 + static_cast<unsigned>(hex_value(static_cast<unsigned char>(at(p))));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return std::nullopt;
      // The digits just read as hex were the first decimal number, so go back and read them again.
      // An IPv4 tail fills two pieces, so at most six may come before it.
      p -= static_cast<std::size_t>(length);
      if (piece > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(p) != -1) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) ++p;
          else return std::nullopt;
        }
        if (at(p) == -1 || !is_digit(static_cast<unsigned char>(at(p)))) return std::nullopt;
        while (at(p) != -1 && is_digit(static_cast<unsigned char>(at(p)))) {
          const int number = at(p) - '0';
          // The first digit replaces the -1; a digit after a leading 0 is refused, so "01" fails
          // while "0" passes.
          if (ipv4_piece == -1) ipv4_piece = number;
          else if (ipv4_piece == 0) return std::nullopt;
          else ipv4_piece = ipv4_piece * 10 + number;
          if (ipv4_piece > 255) return std::nullopt;
          ++p;
        }
        // Two numbers share a piece: 192 then 168 gives 192 * 256 + 168 = 0xC0A8. piece moves on
        // after the second and the fourth number.
        address[static_cast<std::size_t>(piece)] =
            static_cast<std::uint16_t>(address[static_cast<std::size_t>(piece)] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (at(p) == ':') {
      ++p;
      // A single ':' must be followed by something: "1:" fails, while "1::" leaves its second ':'
      // for the next round.
      if (at(p) == -1) return std::nullopt;
    } else if (at(p) != -1) {
      return std::nullopt;
    }
    address[static_cast<std::size_t>(piece)] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  if (compress != -1) {
    // Moves the pieces read after "::" to the end, last one first, leaving zeros in the gap. For
    // "1::2", compress is 2 and piece is 3: one swap exchanges index 7 with index 2 and gives 1,
    // six zeros, 2.
    int swaps = piece - compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[static_cast<std::size_t>(piece)], address[static_cast<std::size_t>(compress + swaps - 1)]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  return address;
}

std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address) {
  // The first longest run of two or more zero pieces is compressed.
  int best_start = -1, best_length = 1;
  for (int i = 0; i < 8;) {
    if (address[static_cast<std::size_t>(i)] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[static_cast<std::size_t>(j)] == 0) ++j;
    if (j - i > best_length) {
      best_start = i;
      best_length = j - i;
    }
    i = j;
  }
  std::string out = "[";
  bool ignore0 = false;
  for (int i = 0; i < 8; ++i) {
    if (ignore0 && address[static_cast<std::size_t>(i)] == 0) continue;
    ignore0 = false;
    if (i == best_start) {
      // The piece before the gap has already written its ':', so one more is enough except at the
      // start: 1:0:0:2:0:0:0:3 becomes "1:0:0:2::3".
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    char buf[8];
    std::snprintf(buf, sizeof buf, "%x", static_cast<unsigned>(address[static_cast<std::size_t>(i)]));
    out += buf;
    if (i != 7) out += ':';
  }
  return out + "]";
}

// The host, or nothing with `why` naming the fault.
std::optional<std::string> parse_host(std::string_view input, bool special, const char*& why) {
  // `why` is set before each step that can fail, so an early return already carries its message.
  // After success it holds leftover text, so callers must look at the result first.
  if (!input.empty() && input.front() == '[') {
    why = kInvalidIpv6;
    if (input.back() != ']') return std::nullopt;
    auto v6 = parse_ipv6(input.substr(1, input.size() - 2));
    if (!v6) return std::nullopt;
    return serialize_ipv6(*v6);
  }
  why = kInvalidDomainCharacter;
  if (!special) {
    // An opaque host keeps its case and is only percent-encoded.
    for (char c : input) {
      if (is_forbidden_host_char(static_cast<unsigned char>(c))) return std::nullopt;
    }
    return encoded(input, EncodeSet::c0);
  }
  // Decoding comes before the checks, so an escaped "%2F" is judged as the '/' it stands for. The
  // number test then runs on what domain_to_ascii returns.
  const std::string decoded = percent_decode(input);
  why = kEmptyHost;
  if (decoded.empty()) return std::nullopt;
  auto domain = domain_to_ascii(decoded);
  why = kInvalidDomainName;
  if (!domain) return std::nullopt;
  why = kInvalidDomainCharacter;
  for (char c : *domain) {
    if (is_forbidden_domain_char(static_cast<unsigned char>(c))) return std::nullopt;
  }
  why = kInvalidIpv4;
  if (ends_in_a_number(*domain)) return parse_ipv4(*domain);
  return domain;
}

// ---- paths -----------------------------------------------------------------

bool is_single_dot(std::string_view s) { return s == "." || ascii_iequals(s, "%2e"); }
bool is_double_dot(std::string_view s) {
  return s == ".." || ascii_iequals(s, ".%2e") || ascii_iequals(s, "%2e.") || ascii_iequals(s, "%2e%2e");
}

bool is_windows_drive_letter(std::string_view s, bool normalized_only) {
  return s.size() == 2 && is_alpha(static_cast<unsigned char>(s[0])) &&
         (s[1] == ':' || (!normalized_only && s[1] == '|'));
}

void shorten_path(Url& url) {
  auto& segments = url.path_segments;
  if (url.scheme == "file" && segments.size() == 1 && is_windows_drive_letter(segments[0], true)) return;
  if (!segments.empty()) segments.pop_back();
}

// Splits a hierarchical path (its leading separator already consumed) into
// segments, resolving dot segments and encoding each segment.
void parse_path(Url& url, std::string_view path) {
  const bool special = url.special();
  std::size_t start = 0;
  for (;;) {
    std::size_t end = start;
    while (end < path.size() && !(path[end] == '/' || (special && path[end] == '\\'))) ++end;
    const std::string_view segment = path.substr(start, end - start);
    const bool last = end >= path.size();
    if (is_double_dot(segment)) {
      shorten_path(url);
      // A dot segment at the end leaves an empty last segment, so the path keeps its final slash:
      // "a/.." gives {""}, written "/", and "a/." gives {"a", ""}.
      if (last) url.path_segments.emplace_back();
    } else if (is_single_dot(segment)) {
      if (last) url.path_segments.emplace_back();
    } else {
      std::string piece = encoded(segment, EncodeSet::path);
      // '|' is not in the path set, so "C|" is still two characters after encoding and can be
      // normalised to "C:".
      if (url.scheme == "file" && url.path_segments.empty() && is_windows_drive_letter(piece, false)) piece[1] = ':';
      url.path_segments.push_back(std::move(piece));
    }
    if (last) break;
    start = end + 1;
  }
}

// ---- input clean-up ----------------------------------------------------------

std::string clean_input(std::string_view input) {
  std::size_t begin = 0, end = input.size();
  while (begin < end && is_c0_or_space(static_cast<unsigned char>(input[begin]))) ++begin;
  while (end > begin && is_c0_or_space(static_cast<unsigned char>(input[end - 1]))) --end;
  std::string out;
  out.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i) {
    const char c = input[i];
    // Line breaks go before the scheme is looked for, so a scheme split across two lines is still
    // recognised.
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  return out;
}

std::optional<std::size_t> scheme_length(std::string_view text) {
  // One letter is enough for a scheme, so a drive path such as "C:\dir" reads as scheme "c" with
  // an opaque path.
  if (text.empty() || !is_alpha(static_cast<unsigned char>(text[0]))) return std::nullopt;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == ':') return i;
    if (!(is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.')) return std::nullopt;
  }
  return std::nullopt;
}

// Reads "user:pass@host:port" into the URL; false, with `why`, when it is invalid.
bool parse_authority(Url& url, std::string_view authority, const char*& why) {
  // The last '@' ends the credentials and the first ':' inside them ends the user name: "a:b@c@h"
  // gives user "a", password "b%40c" and host "h".
  const std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    const std::string_view userinfo = authority.substr(0, at);
    const std::size_t colon = userinfo.find(':');
    url.username = encoded(userinfo.substr(0, colon), EncodeSet::userinfo);
    if (colon != std::string_view::npos) url.password = encoded(userinfo.substr(colon + 1), EncodeSet::userinfo);
    authority.remove_prefix(at + 1);
    why = kEmptyHost;
    if (authority.empty()) return false;  // credentials without a host
  }
  // The port starts at the last ":" outside brackets.
  std::size_t colon = std::string_view::npos;
  bool in_brackets = false;
  for (std::size_t i = 0; i < authority.size(); ++i) {
    if (authority[i] == '[') in_brackets = true;
    if (authority[i] == ']') in_brackets = false;
    if (authority[i] == ':' && !in_brackets) colon = i;
  }
  const std::string_view host_text = authority.substr(0, colon);
  if (colon != std::string_view::npos) {
    const std::string_view port_text = authority.substr(colon + 1);
    if (!port_text.empty()) {
      why = kInvalidPort;
      std::uint32_t port = 0;
      for (char c : port_text) {
        if (!is_digit(static_cast<unsigned char>(c))) return false;
        port = port * 10 + static_cast<std::uint32_t>(c - '0');
        // Checked after each digit, so port cannot overflow however long the text is; leading
        // zeros are accepted, "0080" is 80.
        if (port > 65535) return false;
      }
      if (default_port(url.scheme) != port) url.port = static_cast<std::uint16_t>(port);
    }
  }
  if (host_text.empty()) {
    // A port or credentials need a host, in every scheme.
    if (url.special() || colon != std::string_view::npos || !url.username.empty() || !url.password.empty()) {
      why = kEmptyHost;
      return false;
    }
    url.host = std::string();
    return true;
  }
  auto host = parse_host(host_text, url.special(), why);
  if (!host) return false;
  url.host = std::move(*host);
  return true;
}

// The rest after "scheme:" up to query and fragment, for special schemes.
bool parse_special_hierarchy(Url& url, std::string_view rest, const char*& why) {
  std::size_t p = 0;
  if (url.scheme == "file") {
    // "file:" + up to two slashes, then a host (possibly empty), then the path.
    std::size_t slashes = 0;
    while (p < rest.size() && slashes < 2 && (rest[p] == '/' || rest[p] == '\\')) ++p, ++slashes;
    if (slashes < 2) {
      url.host = std::string();
      parse_path(url, rest.substr(std::min(p, rest.size())));
      return true;
    }
    std::size_t end = p;
    while (end < rest.size() && rest[end] != '/' && rest[end] != '\\') ++end;
    const std::string_view host_text = rest.substr(p, end - p);
    if (is_windows_drive_letter(host_text, false)) {
      url.host = std::string();
      parse_path(url, rest.substr(p));
      return true;
    }
    if (host_text.empty()) {
      url.host = std::string();
    } else {
      auto host = parse_host(host_text, true, why);
      if (!host) return false;
      url.host = *host == "localhost" ? std::string() : std::move(*host);
    }
    parse_path(url, end < rest.size() ? rest.substr(end + 1) : std::string_view());
    return true;
  }
  while (p < rest.size() && (rest[p] == '/' || rest[p] == '\\')) ++p;
  std::size_t end = p;
  while (end < rest.size() && rest[end] != '/' && rest[end] != '\\') ++end;
  if (!parse_authority(url, rest.substr(p, end - p), why)) return false;
  parse_path(url, end < rest.size() ? rest.substr(end + 1) : std::string_view());
  return true;
}

bool parse_other_hierarchy(Url& url, std::string_view rest, const char*& why) {
  if (rest.substr(0, 2) == "//") {
    std::size_t end = 2;
    while (end < rest.size() && rest[end] != '/') ++end;
    if (!parse_authority(url, rest.substr(2, end - 2), why)) return false;
    if (end < rest.size()) parse_path(url, rest.substr(end + 1));
    return true;
  }
  if (!rest.empty() && rest[0] == '/') {
    parse_path(url, rest.substr(1));
    return true;
  }
  // The space test below relies on the caller having stored query and fragment before this runs.
  url.opaque_path = encoded(rest, EncodeSet::c0);
  // A space right before the query or fragment is escaped, so the path
  // keeps it when the URL is written and read again.
  if ((url.query || url.fragment) && !url.opaque_path->empty() && url.opaque_path->back() == ' ') {
    url.opaque_path->pop_back();
    url.opaque_path->append("%20");
  }
  return true;
}

}  // namespace

bool Url::special() const { return is_special_scheme(scheme); }

std::string Url::path() const {
  if (opaque_path) return *opaque_path;
  std::string out;
  // A path that would read as an authority keeps a "/." in front.
  if (!host && path_segments.size() > 1 && path_segments[0].empty()) out += "/.";
  for (const auto& segment : path_segments) {
    out += '/';
    out += segment;
  }
  return out;
}

std::string Url::href_without_fragment() const {
  std::string out = scheme + ":";
  if (host) {
    out += "//";
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) out.append(":").append(password);
      out += '@';
    }
    out += *host;
    if (port) out.append(":").append(std::to_string(*port));
  }
  out += path();
  if (query) out.append("?").append(*query);
  return out;
}

std::string Url::href() const {
  std::string out = href_without_fragment();
  if (fragment) out.append("#").append(*fragment);
  return out;
}

namespace {

// The URL, or nothing with `why` naming the fault.
std::optional<Url> parse_url_or_say_why(std::string_view input, const char*& why) {
  // rest and the views cut from it point into text, which must live until parsing ends; the Url
  // receives strings of its own.
  const std::string text = clean_input(input);
  const auto colon = scheme_length(text);
  why = "relative URL without a base";
  if (!colon) return std::nullopt;  // no scheme: a relative reference
  Url url;
  url.scheme = text.substr(0, *colon);
  url.scheme = ascii_lower(url.scheme);
  std::string_view rest = std::string_view(text).substr(*colon + 1);

  // The fragment is cut off first because a '?' after '#' belongs to it: "x:a?b#c?d" has query "b"
  // and fragment "c?d".
  const std::size_t hash = rest.find('#');
  if (hash != std::string_view::npos) {
    url.fragment = encoded(rest.substr(hash + 1), EncodeSet::fragment);
    rest = rest.substr(0, hash);
  }
  std::size_t question = rest.find('?');
  // An opaque path may hold "?" only as the start of its query, like any other.
  if (question != std::string_view::npos) {
    url.query = encoded(rest.substr(question + 1), url.special() ? EncodeSet::special_query : EncodeSet::query);
    rest = rest.substr(0, question);
  }
  const bool ok = url.special() ? parse_special_hierarchy(url, rest, why) : parse_other_hierarchy(url, rest, why);
  if (!ok) return std::nullopt;
  if (url.special() && url.path_segments.empty()) url.path_segments.emplace_back();
  return url;
}

}  // namespace

std::optional<Url> parse_url(std::string_view input) {
  const char* why = nullptr;
  return parse_url_or_say_why(input, why);
}

std::string url_error_text(std::string_view input) {
  const char* why = nullptr;
  if (parse_url_or_say_why(input, why)) return {};
  return why;
}

std::optional<std::string> url_file_name(std::string_view address) {
  auto url = parse_url(address);
  if (!url || url->opaque_path || url->path_segments.empty()) return std::nullopt;
  const std::string& last = url->path_segments.back();
  if (last.empty()) return std::nullopt;
  return last;
}

// '%' is in this set, so text that is already escaped gets escaped twice; pass raw text.
std::string percent_encode_component(std::string_view text) { return encoded(text, EncodeSet::component); }

}  // namespace vemora
