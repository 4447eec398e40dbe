/*
 * Translates registry names and value types into file names and back, and supplies the comparisons
 * used on names. Building a value file name escapes the name and appends a type suffix; parsing
 * splits the two and reverses each step through the same type table. The functions share only
 * constants, so calls need no order.
 */
#include "platform/posix.registry_names.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "platform/registry.h"
#include "support/ascii.h"
#include "support/unicode.h"

namespace vemora::platform {
namespace {

struct TypeName {
  std::uint32_t type;
  std::string_view name;
};

constexpr std::array<TypeName, 6> type_names = {{
    {reg_sz, "REG_SZ"},
    {reg_expand_sz, "REG_EXPAND_SZ"},
    {reg_binary, "REG_BINARY"},
    {reg_dword, "REG_DWORD"},
    {reg_dword_big_endian, "REG_DWORD_BIG_ENDIAN"},
    {reg_multi_sz, "REG_MULTI_SZ"},
}};

constexpr char hex_digits[] = "0123456789ABCDEF";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::uint16_t ascii_upper(std::uint16_t u) {
  return (u >= 'a' && u <= 'z') ? static_cast<std::uint16_t>(u - 'a' + 'A') : u;
}

// Table spellings match exactly, case included. Otherwise the whole text must be a decimal number
// that fits 32 bits: "7" gives 7, while "", "7x" and "4294967296" give nothing.
std::optional<std::uint32_t> parse_type(std::string_view text) {
  for (const TypeName& entry : type_names) {
    if (entry.name == text) return entry.type;
  }
  std::uint32_t number = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

}  // namespace

std::string encode_registry_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    // Escaping "%" itself keeps decoding unambiguous: a name holding the literal text "%41"
    // becomes "%2541" and does not come back as "A".
    if (c == '%' || c == '/' || c == '\0' || (i == 0 && (c == '@' || c == '.'))) {
      const auto byte = static_cast<unsigned char>(c);
      out.push_back('%');
      out.push_back(hex_digits[byte >> 4]);
      out.push_back(hex_digits[byte & 0xF]);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::optional<std::string> decode_registry_name(std::string_view file_name) {
  std::string out;
  out.reserve(file_name.size());
  for (std::size_t i = 0; i < file_name.size(); ++i) {
    // An incomplete or non-hexadecimal escape is kept literally, so "%4" and "%zz" pass through
    // unchanged.
    if (file_name[i] == '%' && i + 2 < file_name.size() && hex_value(file_name[i + 1]) >= 0 &&
        hex_value(file_name[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(file_name[i + 1]) * 16 + hex_value(file_name[i + 2])));
      i += 2;
    } else {
      out.push_back(file_name[i]);
    }
  }
  // Checked after decoding, because escapes can produce arbitrary bytes: "%FF" is plain ASCII
  // until decoded.
  if (!is_valid_utf8(out)) return std::nullopt;
  return out;
}

std::optional<ValueFileName> parse_value_file_name(std::string_view file_name) {
  if (file_name.empty() || file_name.front() != '@') return std::nullopt;
  // The last dot splits, since a name may hold dots itself: "@a.b.REG_SZ" is "a.b" with REG_SZ.
  // "@.REG_SZ" yields the empty name.
  const std::size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  auto type = parse_type(file_name.substr(dot + 1));
  auto name = decode_registry_name(file_name.substr(1, dot - 1));
  if (!type || !name) return std::nullopt;
  return ValueFileName{std::move(*name), *type};
}

std::string value_file_name(std::string_view name, std::uint32_t type) {
  std::string out = "@" + encode_registry_name(name) + ".";
  for (const TypeName& entry : type_names) {
    if (entry.type == type) return out + std::string(entry.name);
  }
  return out + std::to_string(type);
}

bool registry_names_equal(std::string_view a, std::string_view b) { return ascii_iequals(a, b); }

bool registry_order_less(std::string_view a, std::string_view b) {
  // UTF-16 order differs from byte order: U+1F600 starts with unit D83D and sorts before U+FF21,
  // though its UTF-8 bytes sort after.
  const std::vector<std::uint16_t> ua = utf8_to_utf16(a);
  const std::vector<std::uint16_t> ub = utf8_to_utf16(b);
  const auto upper_less = [](std::uint16_t x, std::uint16_t y) { return ascii_upper(x) < ascii_upper(y); };
  if (std::lexicographical_compare(ua.begin(), ua.end(), ub.begin(), ub.end(), upper_less)) return true;
  // Neither direction being less means the names are equal apart from ASCII case; the byte
  // comparison then puts "ABC" before "abc".
  if (std::lexicographical_compare(ub.begin(), ub.end(), ua.begin(), ua.end(), upper_less)) return false;
  // Names that differ only in case cannot both exist in the registry; the
  // stand-in's folders can, and still need one fixed order.
  return a < b;
}

}  // namespace vemora::platform
