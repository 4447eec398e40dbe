// How the registry stand-in spells key and value names as file names.
//
// In a name "%", "/", NUL and a leading "@" or "." are written as "%XX"
// (upper-case hexadecimal); on reading any "%XX" is decoded and the result
// must be valid UTF-8. A value file is "@" + encoded name + "." + type,
// the type spelled REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD,
// REG_DWORD_BIG_ENDIAN, REG_MULTI_SZ or as a decimal number. Names compare
// without regard to ASCII case; subkeys enumerate by their UTF-16 units
// with ASCII letters upper-cased, the registry's order. Pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vemora::platform {

std::string encode_registry_name(std::string_view name);
// Nothing when the escapes do not decode to valid UTF-8.
std::optional<std::string> decode_registry_name(std::string_view file_name);

struct ValueFileName {
  std::string name;
  std::uint32_t type = 0;
};
std::optional<ValueFileName> parse_value_file_name(std::string_view file_name);
std::string value_file_name(std::string_view name, std::uint32_t type);

bool registry_names_equal(std::string_view a, std::string_view b);
bool registry_order_less(std::string_view a, std::string_view b);

}  // namespace vemora::platform
