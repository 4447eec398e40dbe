#include "utils/program/pinyin.h"

#include <algorithm>

#include "support/ascii.h"
#include "support/unicode.h"
#include "utils/program/pinyin_table.h"

namespace vemora {
namespace {

bool is_ascii_letter(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

template <typename T>
int three_way(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

int compare_chars(char32_t a, char32_t b) {
  if (is_ascii_letter(a) && is_ascii_letter(b)) {
    if (int c = three_way(ascii_lower(a), ascii_lower(b))) return c;
    return three_way(a, b);
  }
  if (int c = three_way(pinyin_of(a), pinyin_of(b))) return c;
  return three_way(a, b);
}

// Where a character without a reading stands among the others: its code
// point, except that the ASCII letters interleave as A a B b ... Z z over
// 0x41-0x74 and [ \ ] ^ _ ` move to 0x75-0x7A, right after them.
char32_t unread_position(char32_t c) {
  if (c >= 'A' && c <= 'Z') return 0x41 + 2 * (c - 'A');
  if (c >= 'a' && c <= 'z') return 0x42 + 2 * (c - 'a');
  if (c >= 0x5B && c <= 0x60) return 0x75 + (c - 0x5B);
  return c;
}

void append_code_point(std::string& key, char32_t c) {
  key.push_back(static_cast<char>((c >> 16) & 0xFF));
  key.push_back(static_cast<char>((c >> 8) & 0xFF));
  key.push_back(static_cast<char>(c & 0xFF));
}

}  // namespace

std::string_view pinyin_of(char32_t code_point) {
  const pinyin_data::Entry* begin = pinyin_data::entries;
  const pinyin_data::Entry* end = begin + pinyin_data::entry_count;
  const pinyin_data::Entry* found = std::lower_bound(
      begin, end, code_point, [](const pinyin_data::Entry& e, char32_t cp) { return e.code_point < cp; });
  if (found == end || found->code_point != code_point) return {};
  return pinyin_data::readings[found->reading];
}

int pinyin_compare(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (true) {
    if (i >= a.size()) return j >= b.size() ? 0 : -1;
    if (j >= b.size()) return 1;
    DecodedChar ca = decode_utf8_at(a, i);
    DecodedChar cb = decode_utf8_at(b, j);
    if (int c = compare_chars(ca.code_point, cb.code_point)) return c;
    i += ca.length;
    j += cb.length;
  }
}

// Per character: 0x01 and three bytes of its position when it has no
// reading; 0x02, the reading, 0x00 and three bytes of its code point when
// it has one. Unread characters thus precede read ones, readings compare as
// texts (a prefix first, thanks to the 0x00), homophones by code point, and
// a name that is a prefix of another has a key that is a prefix of its key.
std::string pinyin_sort_key(std::string_view name) {
  std::string key;
  key.reserve(name.size() * 4);
  for (std::size_t i = 0; i < name.size();) {
    DecodedChar c = decode_utf8_at(name, i);
    i += c.length;
    std::string_view reading = pinyin_of(c.code_point);
    if (reading.empty()) {
      key.push_back('\x01');
      append_code_point(key, unread_position(c.code_point));
    } else {
      key.push_back('\x02');
      key.append(reading);
      key.push_back('\0');
      append_code_point(key, c.code_point);
    }
  }
  return key;
}

}  // namespace vemora
