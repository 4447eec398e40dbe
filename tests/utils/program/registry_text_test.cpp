// Registry texts and DWORDs as the scan reads them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "utils/program/registry_text.h"

namespace vemora {
namespace {

using Bytes = std::vector<std::uint8_t>;
using platform::RegistryValue;

// Writes each UTF-16 unit low byte first, so u"A" becomes 41 00, followed by 00 00 when
// `terminated`. The terminator is a whole two-byte unit. A text with a NUL inside needs a view
// with an explicit length, since a view made from the bare literal ends at its first NUL.
Bytes utf16(std::u16string_view text, bool terminated = true) {
  Bytes out;
  for (char16_t unit : text) {
    out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  if (terminated) out.insert(out.end(), {0, 0});
  return out;
}

// Runs every value through all three readers, because they differ in what a NUL means. The plain
// reader keeps a NUL inside REG_SZ or REG_EXPAND_SZ text. The string reader cuts at the first NUL,
// except when the text begins with one, and has no value for an empty text. The display name is
// cut for REG_SZ, even down to "", but not for REG_EXPAND_SZ.
TEST(RegistryText, EachReaderTreatsNulsAsItsFieldsNeed) {
  using platform::reg_binary;
  using platform::reg_dword;
  using platform::reg_expand_sz;
  using platform::reg_multi_sz;
  using platform::reg_sz;
  using Text = std::optional<std::string>;
  // Not the same as "": the empty REG_SZ gives "" from two readers and no value from the third.
  const Text absent;
  // Some cases turn on single bytes. In 41 00 42 the odd last byte is dropped, leaving "A". The
  // units D83D 0041 hold half a surrogate pair, which becomes U+FFFD (EF BF BD) before the "A".
  // The MULTI_SZ units A, NUL, B, NUL, NUL become two lines without a trailing newline.
  struct Case {
    const char* what;
    std::optional<RegistryValue> value;
    Text plain, string, display_name;
  } cases[] = {
      {.what = "missing", .value = std::nullopt, .plain = absent, .string = absent, .display_name = absent},
      {.what = "plain REG_SZ",
       .value = RegistryValue{reg_sz, utf16(u"Tool")},
       .plain = "Tool",
       .string = "Tool",
       .display_name = "Tool"},
      {.what = "without its NUL",
       .value = RegistryValue{reg_sz, utf16(u"Tool", false)},
       .plain = "Tool",
       .string = "Tool",
       .display_name = "Tool"},
      {.what = "junk after a NUL",
       .value = RegistryValue{reg_sz, utf16(std::u16string_view(u"Tool\0junk", 9))},
       .plain = std::string("Tool\0junk", 9),
       .string = "Tool",
       .display_name = "Tool"},
      {.what = "NUL first",
       .value = RegistryValue{reg_sz, utf16(std::u16string_view(u"\0rest", 5))},
       .plain = std::string("\0rest", 5),
       .string = std::string("\0rest", 5),
       .display_name = ""},
      {.what = "EXPAND_SZ cut",
       .value = RegistryValue{reg_expand_sz, utf16(std::u16string_view(u"%A%\0x", 5))},
       .plain = std::string("%A%\0x", 5),
       .string = "%A%",
       .display_name = std::string("%A%\0x", 5)},
      {.what = "MULTI_SZ lines",
       .value = RegistryValue{reg_multi_sz, utf16(std::u16string_view(u"A\0B\0\0", 5), false)},
       .plain = "A\nB",
       .string = "A\nB",
       .display_name = "A\nB"},
      {.what = "empty", .value = RegistryValue{reg_sz, utf16(u"")}, .plain = "", .string = absent, .display_name = ""},
      {.what = "odd length",
       .value = RegistryValue{reg_sz, {0x41, 0x00, 0x42}},
       .plain = "A",
       .string = "A",
       .display_name = "A"},
      {.what = "lone surrogate",
       .value = RegistryValue{reg_sz, {0x3D, 0xD8, 0x41, 0x00}},
       .plain = "\xEF\xBF\xBD"
                "A",
       .string = "\xEF\xBF\xBD"
                 "A",
       .display_name = "\xEF\xBF\xBD"
                       "A"},
      {.what = "surrogate pair",
       .value = RegistryValue{reg_sz, utf16(u"\U0001F600")},
       .plain = "\xF0\x9F\x98\x80",
       .string = "\xF0\x9F\x98\x80",
       .display_name = "\xF0\x9F\x98\x80"},
      {.what = "binary is no text",
       .value = RegistryValue{reg_binary, utf16(u"Tool")},
       .plain = absent,
       .string = absent,
       .display_name = absent},
      {.what = "DWORD is no text",
       .value = RegistryValue{reg_dword, {1, 0, 0, 0}},
       .plain = absent,
       .string = absent,
       .display_name = absent},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_registry_text(c.value), c.plain) << c.what;
    EXPECT_EQ(read_registry_string(c.value), c.string) << c.what;
    EXPECT_EQ(read_display_name(c.value), c.display_name) << c.what;
  }
}

// The byte order follows the value's type: 1 0 0 0 and, big-endian, 0 0 0 1 both read as 1. Three
// or five bytes give nothing rather than a padded or cut number. The REG_SZ case is also four
// bytes long (31 00 00 00), so only its type can rule it out.
TEST(RegistryText, DwordsInEitherByteOrderOfExactlyFourBytes) {
  using platform::reg_dword;
  using platform::reg_dword_big_endian;
  struct Case {
    std::optional<RegistryValue> value;
    std::optional<std::uint32_t> dword;
  } cases[] = {
      {RegistryValue{reg_dword, {1, 0, 0, 0}}, 1u},
      {RegistryValue{reg_dword_big_endian, {0, 0, 0, 1}}, 1u},
      {RegistryValue{reg_dword, {0xFF, 0xFF, 0xFF, 0xFF}}, 4294967295u},
      {RegistryValue{reg_dword, {1, 0, 0}}, std::nullopt},
      {RegistryValue{reg_dword, {1, 0, 0, 0, 0}}, std::nullopt},
      {RegistryValue{platform::reg_sz, utf16(u"1")}, std::nullopt},
      {RegistryValue{11, {1, 0, 0, 0, 0, 0, 0, 0}}, std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(read_registry_dword(c.value), c.dword);
}

}  // namespace
}  // namespace vemora
