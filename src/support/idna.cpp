/*
 * Converts a host name to its ASCII form, by plain lower-casing where that suffices and through
 * libidn2 otherwise.
 */
#include "support/idna.h"

#include <idn2.h>

#include <cstdlib>
#include <memory>

#include "support/ascii.h"

namespace vemora {
namespace {

bool has_punycode_label(std::string_view domain) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = domain.find('.', start);
    // A count of npos takes the rest of the text, so the last label is tested too: "a.XN--b"
    // yields "a", then "XN--b", which matches.
    const std::string_view label = domain.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' && label[2] == '-' &&
        label[3] == '-') {
      return true;
    }
    if (dot == std::string_view::npos) return false;
    start = dot + 1;
  }
}

bool is_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  // An empty domain leaves here as an empty string, not as nothing.
  if (is_ascii(domain) && !has_punycode_label(domain)) return ascii_lower(domain);
  // libidn2 reads a NUL-terminated string; a NUL inside is no domain.
  if (domain.find('\0') != std::string_view::npos) return std::nullopt;
  const std::string input(domain);
  char* output = nullptr;
  if (idn2_to_ascii_8z(input.c_str(), &output, IDN2_NONTRANSITIONAL) != IDN2_OK) return std::nullopt;
  // Takes ownership before the copy below, so the library's buffer is freed even if that copy
  // throws.
  const std::unique_ptr<char, decltype(&std::free)> owned(output, &std::free);
  std::string out(output);
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace vemora
