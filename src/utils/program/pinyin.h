// The order of program names for Chinese readers.
//
// Names compare character by character. Two ASCII letters compare by their
// lower-case forms, then by code point (A before a); any other pair
// compares by pinyin reading (a character without one, such as a digit or
// a Latin letter, reads as the empty text, which is smallest), then by code
// point. The first differing character decides; a name that is a prefix of
// another comes first. So 360安全卫士, Apple, apple, Zoom, zip, 阿里旺旺, 微信.
//
// `pinyin_compare` is that rule as stated. It is not a strict weak order
// where an ASCII letter meets one of [ \ ] ^ _ ` (a < Z < _ < a), which a
// sort must never be given. `pinyin_sort_key` is a byte string whose order
// is a total order agreeing with `pinyin_compare` everywhere except there:
// those six characters sort after every ASCII letter. Sort by the keys.
// Pure functions over read-only data; any thread.
#pragma once

#include <string>
#include <string_view>

namespace vemora {

// The tone-less reading of `code_point`, or empty when it has none.
std::string_view pinyin_of(char32_t code_point);

// Negative, zero or positive as a sorts before, with or after b.
int pinyin_compare(std::string_view a, std::string_view b);

std::string pinyin_sort_key(std::string_view name);

}  // namespace vemora
