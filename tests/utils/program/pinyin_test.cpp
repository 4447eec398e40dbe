// The name order: readings from the generated table, the character rule,
// and the sort keys that stand in for it inside a sort.
#include <algorithm>
#include <random>

#include <gtest/gtest.h>

#include "utils/program/installed_programs.h"
#include "utils/program/pinyin.h"

namespace vemora {
namespace {

// Checks the name order on three levels: the reading of a single character, the comparison of two
// names, and the sort keys used when a whole list is sorted. pinyin_compare is the reference that
// pinyin_sort_key is measured against, over many generated names. The two can agree only where the
// comparison is a real order, so names with six particular punctuation characters are left out of
// that check and get a sorting test of their own.
ProgramInfo named(const char* name) {
  ProgramInfo program;
  program.display_name = name;
  return program;
}

TEST(Pinyin, FirstReadingsWithoutTones) {
  struct Case {
    // Characters with several readings, such as 长, give the first one. Letters, digits, kana and
    // code points without a reading give an empty text, among them 0x9FEE, one past the range
    // checked in the next test.
    char32_t character;
    std::string_view reading;
  } cases[] = {
      {U'中', "zhong"}, {U'阿', "a"},    {U'长', "zhang"},   {U'乐', "le"},    {U'〇', "ling"},
      {U'女', "nv"},    {U'绿', "lv"},   {U'嗯', "n"},       {U'呣', "m"},     {U'微', "wei"},
      {U'㐀', "qiu"},   {0x20000, "he"}, {0x30EDD, "biang"}, {0x2F835, "hui"}, {U'A', ""},
      {U'1', ""},       {U'あ', ""},     {0x9FEE, ""},       {0x4DC0, ""},
  };
  // The cast makes a failure print the code point as a number.
  for (const Case& c : cases) EXPECT_EQ(pinyin_of(c.character), c.reading) << static_cast<std::uint32_t>(c.character);
}

TEST(Pinyin, EveryReadingIsPlainLowerCaseLetters) {
  // ń ň ǹ ḿ and the u with diaeresis appear in the source dictionary.
  for (char32_t c = 0x3400; c <= 0x9FED; ++c) {
    // A character without a reading, such as 0x4DC0, passes because its loop body never runs.
    for (char r : pinyin_of(c)) ASSERT_TRUE(r >= 'a' && r <= 'z') << static_cast<std::uint32_t>(c);
  }
}

TEST(Pinyin, SortsTheNamesOfTheExample) {
  std::vector<ProgramInfo> programs;
  for (const char* name : {"微信", "Apple", "zip", "apple", "360安全卫士", "阿里旺旺", "Zoom"}) {
    programs.push_back(named(name));
  }
  sort_programs(programs);
  std::vector<std::string> names;
  for (const ProgramInfo& p : programs) names.push_back(p.display_name);
  EXPECT_EQ(names, (std::vector<std::string>{"360安全卫士", "Apple", "apple", "Zoom", "zip", "阿里旺旺", "微信"}));
}

TEST(Pinyin, CompareFollowsTheCharacterRule) {
  struct Case {
    std::string a, b;
    // Only the sign of the comparison matters. "A" before "a" but "a" before "B" shows that case
    // only breaks ties. The last three pairs form a circle, "Z" before "_", "_" before "a" and "a"
    // before "Z", so no sorted sequence can satisfy them all.
    int sign;
  } cases[] = {
      {"Apricot", "apple", -1}, {"Zoom", "zip", -1}, {"A", "a", -1},   {"a", "B", -1},
      {"ab", "a", 1},           {"", "", 0},         {"", "a", -1},    {"9", "A", -1},
      {"Z", "{", -1},           {"中", "z", 1},      {"阿", "中", -1}, {"微信", "微信", 0},
      {"a中", "a1", 1},         {"爱", "安", -1},    {"安", "按", -1}, {"あ", "中", -1},
      {"Z", "_", -1},           {"_", "a", -1},      {"a", "Z", -1},
  };
  for (const Case& c : cases) {
    int got = pinyin_compare(c.a, c.b);
    // Reduces any result to -1, 0 or 1, since the comparison may return other magnitudes.
    EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.a << " vs " << c.b;
  }
}

// Names over letters, digits, punctuation (the six troublesome ones too),
// Han characters with shared and differing readings, and kana.
std::vector<std::string> sample_names() {
  // 中, 钟 and 忠 share one reading, as do 阿 and 啊, so names often tie on it. The escaped bytes are
  // one character outside the 16-bit range, and the empty part yields shorter names.
  const std::vector<std::string> parts = {"A", "a", "B",  "z",  "Z",  "0",  "9",  " ",  "-",  "[",  "_",
                                          "`", "{", "中", "钟", "忠", "阿", "啊", "爱", "安", "あ", "\xF0\xA0\x80\x80",
                                          ""};
  // The fixed seed gives the same names on every run, so a failure can be repeated.
  std::mt19937 random(7);
  std::vector<std::string> names;
  for (int i = 0; i < 400; ++i) {
    std::string name;
    // Zero to three parts, so empty and repeated names occur and the equal case is exercised too.
    int length = static_cast<int>(random() % 4);
    for (int k = 0; k < length; ++k) name += parts[random() % parts.size()];
    names.push_back(name);
  }
  return names;
}

// The doubled backslash is a single character, which makes six: those between "Z" and "a" in
// ASCII.
bool has_cycle_character(const std::string& name) { return name.find_first_of("[\\]^_`") != std::string::npos; }

TEST(Pinyin, SortKeysAgreeWithTheRuleWhereTheRuleIsAnOrder) {
  std::vector<std::string> names = sample_names();
  for (const std::string& a : names) {
    for (const std::string& b : names) {
      // Covers all 400 * 400 = 160000 ordered pairs, so both directions of a pair are checked.
      const std::string ka = pinyin_sort_key(a), kb = pinyin_sort_key(b);
      const int by_key = (ka > kb) - (ka < kb);
      // Stands before the skip because distinct keys are required even for names with the six
      // characters.
      EXPECT_EQ(by_key == 0, a == b) << a << " / " << b;  // one key per name
      // Such names can be part of a circle under the rule, where no key could reproduce every
      // comparison.
      if (has_cycle_character(a) || has_cycle_character(b)) continue;
      const int by_rule = pinyin_compare(a, b);
      ASSERT_EQ(by_key, (by_rule > 0) - (by_rule < 0)) << a << " vs " << b;
    }
  }
}

TEST(Pinyin, TheSixCharactersBetweenTheLettersSortAfterThemAll) {
  std::vector<ProgramInfo> programs;
  for (const char* name : {"_", "a", "Z", "`", "[", "z", "A", "{"}) programs.push_back(named(name));
  // The keys place the six characters after both cases of every letter but still before "{", which
  // breaks the circle in one fixed way.
  sort_programs(programs);
  std::vector<std::string> names;
  for (const ProgramInfo& p : programs) names.push_back(p.display_name);
  EXPECT_EQ(names, (std::vector<std::string>{"A", "a", "Z", "z", "[", "_", "`", "{"}));
}

}  // namespace
}  // namespace vemora
