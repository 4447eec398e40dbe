// ASCII letter case.
//
// Digests, header names, URL schemes, Windows paths and SQLite column names
// are compared without regard to the case of the 26 ASCII letters only:
// every other byte, and in UTF-32 text every other code point, stays as it
// is, whatever the C library's locale would make of it. Header-only, so the
// lowest libraries can use it too.
#pragma once

#include <string>
#include <string_view>

namespace vemora {

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char32_t ascii_lower(char32_t c) { return c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c; }

inline std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

// Whether `a` and `b` differ at most in the case of ASCII letters.
constexpr bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

}  // namespace vemora
