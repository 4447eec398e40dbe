/*
 * Turns raw registry values into UTF-8 text or numbers, answering nullopt for an absent value or
 * an unsuitable type. read_registry_text decodes the whole value, and the string and display-name
 * readers start from it, then prefer the text before the first NUL for some types. They differ in
 * how they treat empty text.
 */
#include "utils/program/registry_text.h"

#include "support/unicode.h"
#include "utils/program/collect_utf16_units.h"

namespace vemora {
namespace {

bool is_text_type(std::uint32_t type) {
  return type == platform::reg_sz || type == platform::reg_expand_sz || type == platform::reg_multi_sz;
}

bool is_single_string(std::uint32_t type) { return type == platform::reg_sz || type == platform::reg_expand_sz; }

std::string text_before_first_nul(const platform::RegistryValue& value) {
  return utf16_to_utf8(collect_utf16_units(value.data));
}

}  // namespace

std::optional<std::string> read_registry_text(const OptionalValue& value) {
  if (!value || !is_text_type(value->type)) return std::nullopt;
  std::vector<std::uint16_t> units = all_utf16_units(value->data);
  while (!units.empty() && units.back() == 0) units.pop_back();
  // The closing NULs are already gone, so only separators become line breaks: the units a, 0, b,
  // 0, 0 read as "a\nb" without empty lines at the end.
  if (value->type == platform::reg_multi_sz) {
    for (std::uint16_t& unit : units) {
      if (unit == 0) unit = '\n';
    }
  }
  return utf16_to_utf8(units);
}

std::optional<std::string> read_registry_string(const OptionalValue& value) {
  auto text = read_registry_text(value);
  if (!text || text->empty()) return std::nullopt;
  // When the cut text is empty, as with a leading NUL, the whole text is returned instead, so a
  // caller never receives an empty string.
  if (is_single_string(value->type)) {
    std::string cut = text_before_first_nul(*value);
    if (!cut.empty()) return cut;
  }
  return text;
}

std::optional<std::string> read_display_name(const OptionalValue& value) {
  auto text = read_registry_text(value);
  if (!text) return std::nullopt;
  // Only reg_sz is cut; the other text types keep everything. Unlike read_registry_string, this
  // may answer an empty string, so callers must tell that from nullopt.
  if (value->type == platform::reg_sz) return text_before_first_nul(*value);
  return text;
}

std::optional<std::uint32_t> read_registry_dword(const OptionalValue& value) {
  // Any length but four bytes is refused, which also keeps the indexing below in range.
  if (!value || value->data.size() != 4) return std::nullopt;
  const auto& d = value->data;
  if (value->type == platform::reg_dword) {
    // Lowest byte first: 01 02 00 00 gives 513, while the big-endian type reads the same bytes as
    // 16908288. Each byte is widened before its shift, so a high top byte cannot run into a sign
    // bit.
    return static_cast<std::uint32_t>(d[0]) | static_cast<std::uint32_t>(d[1]) << 8 |
           static_cast<std::uint32_t>(d[2]) << 16 | static_cast<std::uint32_t>(d[3]) << 24;
  }
  if (value->type == platform::reg_dword_big_endian) {
    return static_cast<std::uint32_t>(d[3]) | static_cast<std::uint32_t>(d[2]) << 8 |
           static_cast<std::uint32_t>(d[1]) << 16 | static_cast<std::uint32_t>(d[0]) << 24;
  }
  return std::nullopt;
}

std::optional<std::string> read_registry_string(platform::RegistryKey& key, const std::string& name) {
  return read_registry_string(key.value(name));
}

}  // namespace vemora
