// UTF-8 and UTF-16 conversions for text that comes from outside.
//
// Registry strings arrive as UTF-16 code units that may hold lone
// surrogates; names and file names arrive as bytes that may not be UTF-8.
// Decoding never fails: an unpaired surrogate or an invalid UTF-8 sequence
// becomes U+FFFD. Pure functions; any thread may call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vemora {

inline constexpr char32_t replacement_character = 0xFFFD;

struct DecodedChar {
  char32_t code_point = 0;
  std::size_t length = 0;  // bytes taken from the text, at least 1
  bool valid = false;      // false: an invalid sequence, code_point is U+FFFD
};

// The character that starts at byte `at` of `text` (at < text.size()).
DecodedChar decode_utf8_at(std::string_view text, std::size_t at);
bool is_valid_utf8(std::string_view text);

void append_utf8(std::string& out, char32_t code_point);

// UTF-16 units to UTF-8, each unpaired surrogate becoming U+FFFD.
std::string utf16_to_utf8(std::span<const std::uint16_t> units);
// UTF-8 to UTF-16 units, each invalid sequence becoming U+FFFD.
std::vector<std::uint16_t> utf8_to_utf16(std::string_view text);

}  // namespace vemora
