// The pure readers behind the scan: UTF-16 units, registry texts and
// DWORDs, executable paths, install dates and the program key.
#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

#include "scoped_env.h"
#include "utils/program/collect_utf16_units.h"
#include "utils/program/exe_path.h"
#include "utils/program/install_date.h"
#include "utils/program/program_info.h"
#include "utils/program/registry_text.h"

namespace vemora {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Units = std::vector<std::uint16_t>;
using platform::RegistryValue;

// Units are read low byte first, so 00 4E becomes 0x4E00. Reading ends at the first zero unit or
// when fewer than two bytes are left, so a lone last byte is dropped. A lone surrogate passes
// unchanged, since nothing is decoded here.
TEST(CollectUtf16Units, CutsAtTheFirstZeroUnit) {
  struct Case {
    Bytes data;
    Units units;
  } cases[] = {
      {{}, {}},
      {{0x41}, {}},
      {{0x41, 0x00, 0x42, 0x00, 0x00, 0x00}, {0x0041, 0x0042}},
      {{0x41, 0x00, 0x00, 0x00, 0x42, 0x00}, {0x0041}},
      {{0x00, 0x00, 0x41, 0x00}, {}},
      {{0x41, 0x00, 0x42, 0x00}, {0x0041, 0x0042}},
      {{0x41, 0x00, 0x42}, {0x0041}},
      {{0x00, 0x4E}, {0x4E00}},
      {{0x3D, 0xD8}, {0xD83D}},
  };
  for (const Case& c : cases) EXPECT_EQ(collect_utf16_units(c.data), c.units) << testing::PrintToString(c.data);
}

// Writes each unit low byte first, as the registry stores text; terminated adds one zero unit,
// which makes "1" four bytes long.
Bytes utf16(std::u16string_view text, bool terminated = true) {
  Bytes out;
  for (char16_t unit : text) {
    out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  if (terminated) out.insert(out.end(), {0, 0});
  return out;
}

TEST(RegistryText, EachReaderTreatsNulsAsItsFieldsNeed) {
  using platform::reg_binary;
  using platform::reg_dword;
  using platform::reg_expand_sz;
  using platform::reg_multi_sz;
  using platform::reg_sz;
  using Text = std::optional<std::string>;
  // No value at all, which the table keeps apart from an empty text: for an empty REG_SZ only the
  // string reader answers this.
  const Text absent;
  struct Case {
    const char* what;
    std::optional<RegistryValue> value;
    // The readers differ at inner NULs. The plain one keeps them. The string one cuts there,
    // unless the NUL comes first, when it keeps the whole text. The display name one cuts REG_SZ
    // even at a leading NUL but leaves REG_EXPAND_SZ whole. All three join REG_MULTI_SZ lines with
    // a newline and turn a lone surrogate into U+FFFD.
    Text plain, string, display_name;
  } cases[] = {
      {.what = "missing", .value = std::nullopt, .plain = absent, .string = absent, .display_name = absent},
      {.what = "plain REG_SZ", .value = RegistryValue{reg_sz, utf16(u"Tool")}, .plain = "Tool", .string = "Tool",
       .display_name = "Tool"},
      {.what = "without its NUL", .value = RegistryValue{reg_sz, utf16(u"Tool", false)}, .plain = "Tool",
       .string = "Tool", .display_name = "Tool"},
      {.what = "junk after a NUL", .value = RegistryValue{reg_sz, utf16(std::u16string_view(u"Tool\0junk", 9))},
       .plain = std::string("Tool\0junk", 9), .string = "Tool", .display_name = "Tool"},
      {.what = "NUL first", .value = RegistryValue{reg_sz, utf16(std::u16string_view(u"\0rest", 5))},
       .plain = std::string("\0rest", 5), .string = std::string("\0rest", 5), .display_name = ""},
      {.what = "EXPAND_SZ cut", .value = RegistryValue{reg_expand_sz, utf16(std::u16string_view(u"%A%\0x", 5))},
       .plain = std::string("%A%\0x", 5), .string = "%A%", .display_name = std::string("%A%\0x", 5)},
      {.what = "MULTI_SZ lines",
       .value = RegistryValue{reg_multi_sz, utf16(std::u16string_view(u"A\0B\0\0", 5), false)}, .plain = "A\nB",
       .string = "A\nB", .display_name = "A\nB"},
      {.what = "empty", .value = RegistryValue{reg_sz, utf16(u"")}, .plain = "", .string = absent, .display_name = ""},
      {.what = "odd length", .value = RegistryValue{reg_sz, {0x41, 0x00, 0x42}}, .plain = "A", .string = "A",
       .display_name = "A"},
      {.what = "lone surrogate", .value = RegistryValue{reg_sz, {0x3D, 0xD8, 0x41, 0x00}}, .plain = "\xEF\xBF\xBD" "A",
       .string = "\xEF\xBF\xBD" "A", .display_name = "\xEF\xBF\xBD" "A"},
      {.what = "surrogate pair", .value = RegistryValue{reg_sz, utf16(u"\U0001F600")}, .plain = "\xF0\x9F\x98\x80",
       .string = "\xF0\x9F\x98\x80", .display_name = "\xF0\x9F\x98\x80"},
      {.what = "binary is no text", .value = RegistryValue{reg_binary, utf16(u"Tool")}, .plain = absent,
       .string = absent, .display_name = absent},
      {.what = "DWORD is no text", .value = RegistryValue{reg_dword, {1, 0, 0, 0}}, .plain = absent, .string = absent,
       .display_name = absent},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_registry_text(c.value), c.plain) << c.what;
    EXPECT_EQ(read_registry_string(c.value), c.string) << c.what;
    EXPECT_EQ(read_display_name(c.value), c.display_name) << c.what;
  }
}

// Both the type and the length must fit. The REG_SZ "1" is four bytes with its terminator, so only
// its type rules it out, while three or five bytes of a REG_DWORD fail on length.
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

// The match starts at a drive letter and runs to the last dot that has an extension after it, so
// arguments are dropped only when they hold no such dot: " /uninstall" goes, "--log=C:\x.txt"
// stays. A path needs a name before the dot and text after it. Matches on separate lines are
// joined without the line break.
TEST(ExtractExePath, KeepsTheDrivePathUpToItsLastExtension) {
  struct Case {
    std::string value;
    std::string path;
  } cases[] = {
      {"\"C:\\Program Files\\App\\app.exe\",0", "C:\\Program Files\\App\\app.exe"},
      {"C:\\App\\app.exe /uninstall", "C:\\App\\app.exe"},
      {"C:\\App\\App.EXE", "C:\\App\\App.EXE"},
      {"%ProgramFiles%\\App\\app.exe", ""},
      {"c:\\a.b\\tool.ico", "c:\\a.b\\tool.ico"},
      {"C:\\App\\app.exe --log=C:\\x.txt", "C:\\App\\app.exe --log=C:\\x.txt"},
      {"C:\\one.exe\nD:\\two.dll,1", "C:\\one.exeD:\\two.dll"},
      {"C:\\noext", ""},
      {"C:\\.exe", ""},
      {"C:\\a.", ""},
      {"C:\\程序\\微信.exe", "C:\\程序\\微信.exe"},
      {"\xE2\x84\xAA:\\k.exe", "\xE2\x84\xAA:\\k.exe"},  // Kelvin sign folds to K
      {"C:\\app.ex\xC5\xBF", "C:\\app.ex\xC5\xBF"},      // long s folds to S
      {"1:\\x.exe", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(extract_exe_path(c.value), c.path) << c.value;
  EXPECT_TRUE(ends_with_exe("C:\\a.exe"));
  // Unlike the extraction above, this check is case sensitive, and it needs the dot as well: a
  // bare "exe" is refused.
  EXPECT_FALSE(ends_with_exe("C:\\a.EXE"));
  EXPECT_FALSE(ends_with_exe("exe"));
}

// Length is counted in bytes and eight are cut 4-2-2, with only the first four checked, as a
// number above zero: "+1231231" passes as +123. In "2024", é, "ab" the cuts fall around the
// two-byte é and it passes, but with "a" before the é the second cut would split it, which gives
// an empty date.
TEST(InstallDate, EightDigitsBecomeADateShortOrDashedTextsTheKeyDate) {
  // The fallback date. Texts that are too short, have nine digits or use dashes get it, whereas
  // one with slashes gets an empty date.
  const std::string key = "2023-05-06";
  struct Case {
    std::string text;
    std::string date;
  } cases[] = {
      {"20240131", "2024-01-31"}, {"2024", key},       {"", key},           {"2024-01-31", key},
      {"31/01/2024", ""},         {"00001231", ""},    {"abcd1231", ""},    {"+1231231", "+123-12-31"},
      {"2024013", key},           {"202401311", key},  {"2024\xC3\xA9" "ab", "2024-\xC3\xA9-ab"},
      {"2024a\xC3\xA9" "b", ""},  {"20\xC3\xA9" "0101", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(install_date_from(c.text, key), c.date) << c.text;
}

TEST(InstallDate, KeyDateIsTheLocalCalendarDate) {
  {
    // The inner block ends this object's life, and with it the changed TZ, before the last tzset
    // reads the variable again.
    test::ScopedEnv env;
    env.set("TZ", "UTC");
    // Changing TZ in the environment is not enough: the C library may keep the old zone until
    // tzset is called, so it follows each change.
    tzset();
    EXPECT_EQ(local_date_of(0), "1970-01-01");
    // 1706745599 is 23:59:59 UTC on 31 January 2024. Shanghai is eight hours ahead, at 07:59:59
    // the next morning, so the same moment gives 1 February there.
    EXPECT_EQ(local_date_of(1706745599), "2024-01-31");
    env.set("TZ", "Asia/Shanghai");
    tzset();
    EXPECT_EQ(local_date_of(1706745599), "2024-02-01");
  }
  tzset();  // the process's own zone again
}

TEST(ProgramKey, NameAndVersionRunTogether) {
  ProgramInfo a, b, empty;
  a.display_name = "App 1";
  a.display_version = "2.0";
  b.display_name = "App 12";
  b.display_version = ".0";
  // Both pairs run together as "App 12.0". A separator between name and version would change every
  // key and so the names of the cached icon files.
  EXPECT_EQ(program_key_md5(a), program_key_md5(b));
  EXPECT_EQ(program_key_md5(empty), "d41d8cd98f00b204e9800998ecf8427e");
  // The default record equals a value-initialised one, so a new field with a default of its own
  // has to agree in both.
  EXPECT_EQ(default_program_info(), ProgramInfo{});
  EXPECT_EQ(default_program_info().icon_source, 0);
}

}  // namespace
}  // namespace vemora
