/*
 * Converts text between UTF-8 and UTF-16, putting U+FFFD where input is malformed. decode_utf8_at
 * reads one character and reports how many bytes it took; is_valid_utf8 and utf8_to_utf16 step
 * through their text by that length. In the other direction, utf16_to_utf8 joins surrogate pairs
 * and hands code points to append_utf8.
 */
#include "support/unicode.h"

namespace vemora {

DecodedChar decode_utf8_at(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b0 = byte(at);
  if (b0 < 0x80) return {b0, 1, true};
  std::size_t length = 0;
  // lo and hi bound the second byte and narrow for four lead bytes: after E0 and F0 lower values
  // would be overlong, after ED and F4 higher ones would be surrogates or pass U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  char32_t value = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
    value = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    value = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    value = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {replacement_character, 1, false};
  }
  // A failure takes one byte, so reading resumes at the next: a text ending in E2 82 gives two
  // U+FFFD.
  if (at + length > text.size()) return {replacement_character, 1, false};
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char b = byte(at + k);
    if (k == 1 ? (b < lo || b > hi) : (b & 0xC0) != 0x80) return {replacement_character, 1, false};
    value = (value << 6) | (b & 0x3F);
  }
  return {value, length, true};
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    DecodedChar c = decode_utf8_at(text, at);
    if (!c.valid) return false;
    at += c.length;
  }
  return true;
}

// cp is not checked: callers must pass no surrogate and nothing above U+10FFFF.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string utf16_to_utf8(std::span<const std::uint16_t> units) {
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char32_t unit = units[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; ++i then skips the low half.
      append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      append_utf8(out, replacement_character);
    } else {
      append_utf8(out, unit);
    }
  }
  return out;
}

std::vector<std::uint16_t> utf8_to_utf16(std::string_view text) {
  std::vector<std::uint16_t> units;
  // No character yields more units than it has bytes, so this never has to grow.
  units.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    DecodedChar c = decode_utf8_at(text, at);
    at += c.length;
    if (c.code_point >= 0x10000) {
      const char32_t v = c.code_point - 0x10000;
      units.push_back(static_cast<std::uint16_t>(0xD800 + (v >> 10)));
      units.push_back(static_cast<std::uint16_t>(0xDC00 + (v & 0x3FF)));
    } else {
      units.push_back(static_cast<std::uint16_t>(c.code_point));
    }
  }
  return units;
}

}  // namespace vemora
