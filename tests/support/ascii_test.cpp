#include <gtest/gtest.h>

#include "support/ascii.h"

namespace vemora {
namespace {

TEST(Ascii, LowersTheAsciiLettersOnly) {
  struct Case {
    std::string_view text;
    std::string_view lowered;
  } cases[] = {
      {"", ""},
      {"CONHOST.EXE", "conhost.exe"},
      {"Setup.Exe", "setup.exe"},
      {"@[`{", "@[`{"},                  // the neighbours of A-Z and a-z
      {"\xC3\x84PFEL", "\xC3\x84pfel"},  // UTF-8 bytes stay as they are
      {"\xC4\xD6\xDC", "\xC4\xD6\xDC"},  // and so do Latin-1 capitals
      {std::string_view("A\0B", 3), std::string_view("a\0b", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(ascii_lower(c.text), c.lowered) << c.text;
  EXPECT_EQ(ascii_lower(U'Q'), U'q');
  EXPECT_EQ(ascii_lower(U'\u00C4'), U'\u00C4');
  EXPECT_EQ(ascii_lower(U'\uFF21'), U'\uFF21');  // a full-width A is no ASCII letter
}

TEST(Ascii, EqualsIgnoringAsciiCase) {
  struct Case {
    std::string_view a;
    std::string_view b;
    bool same;
  } cases[] = {
      {"", "", true},
      {"D41D8CD98F00B204E9800998ECF8427E", "d41d8cd98f00b204e9800998ecf8427e", true},
      {"%2E", "%2e", true},
      {"APP_ID", "app_id", true},
      {"app_id", "app_ids", false},
      {"@", "`", false},
      {"\xC3\x84", "\xC3\xA4", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ascii_iequals(c.a, c.b), c.same) << c.a << " / " << c.b;
}

}  // namespace
}  // namespace vemora
