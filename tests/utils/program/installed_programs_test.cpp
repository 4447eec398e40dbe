// The scan over the registry stand-in, entries written by the shell helper
// as the test installers write them.
#include <cstdlib>
#include <ctime>
#include <optional>

#include <gtest/gtest.h>

#include "platform/temp_machine.h"
#include "scoped_env.h"
#include "utils/program/installed_programs.h"

namespace vemora {
namespace {

// Fills up to three uninstall locations with entries and checks what list_installed_programs makes
// of them: which entries count, how their fields are cleaned up, which duplicate wins and how the
// result is sorted. Entries go in through machine.reg before the scan, and a later scan sees
// entries added since the previous one. The time zone is fixed to UTC because an install date can
// be derived from a key's modification time. The prefixes end in a backslash, so a subkey name can
// be appended directly.
const std::string hklm = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
// On 64-bit Windows the entries of 32-bit programs live under this node, so one program can appear
// here and in the location above.
const std::string wow = "HKLM\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const std::string hkcu = "HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

class Scan : public testing::Test {
 protected:
  void SetUp() override {
    // The C library picks up a changed TZ only through tzset, hence the call that follows.
    env_.emplace().set("TZ", "UTC");
    tzset();
  }
  void TearDown() override {
    // The override has to end before tzset runs, or the library would go on using UTC.
    env_.reset();
    tzset();
  }
  // Optional, so that SetUp and TearDown decide when the override begins and ends rather than the
  // fixture's constructor and destructor.
  std::optional<test::ScopedEnv> env_;
  // A fresh program entry with a display name.
  void entry(const std::string& key, const std::string& name) {
    machine.reg({"set", key, "DisplayName", "REG_SZ", name});
  }

  // Keeps the order of the scan, so the tests can compare sorting and selection in one step.
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const ProgramInfo& p : list_installed_programs()) out.push_back(p.display_name);
    return out;
  }

  test::TempMachine machine;
};

TEST_F(Scan, OneRecordPerNameTheUsersEntryWinning) {
  for (const auto& [key, version] :
       {std::pair{hklm + "{A64}", "64"}, {wow + "{A32}", "32"}, {hkcu + "AppUser", "user"}}) {
    // All three entries share one display name and differ only in version, which tells the winner
    // apart.
    entry(key, "App");
    machine.reg({"set", key, "DisplayVersion", "REG_SZ", version});
  }
  auto programs = list_installed_programs();
  ASSERT_EQ(programs.size(), 1u);
  EXPECT_EQ(programs[0].key, "AppUser");
  EXPECT_EQ(programs[0].display_version, "user");

  // Within one location the later subkey (in registry order) wins.
  entry(hklm + "b-second", "Tool");
  machine.reg({"set", hklm + "b-second", "Publisher", "REG_SZ", "second"});
  // Written after b-second but ahead of it in registry order, so the expected "second" shows that
  // the time of writing does not decide.
  entry(hklm + "A-first", "Tool");
  machine.reg({"set", hklm + "A-first", "Publisher", "REG_SZ", "first"});
  for (const ProgramInfo& p : list_installed_programs()) {
    if (p.display_name == "Tool") {
      EXPECT_EQ(p.publisher, "second");
    }
  }
}

TEST_F(Scan, SystemComponentsAreHiddenOnlyByADwordOne) {
  struct Case {
    // Doubles as subkey and display name, which lets the check below find the entry by it.
    std::string name;
    // A first element starting with "set-raw:" carries the type after the colon and hex bytes as
    // the second element. "Short" uses this to store three bytes as a DWORD, one too few, so it
    // does not hide the entry. A big-endian 1 does hide it, so the value is read in its own byte
    // order.
    std::vector<std::string> system_component;  // registry.sh arguments after the value name
    bool listed;
  } cases[] = {
      {.name = "Dword1", .system_component = {"REG_DWORD", "1"}, .listed = false},
      {.name = "BigEndian1", .system_component = {"REG_DWORD_BIG_ENDIAN", "1"}, .listed = false},
      {.name = "Dword0", .system_component = {"REG_DWORD", "0"}, .listed = true},
      {.name = "Dword2", .system_component = {"REG_DWORD", "2"}, .listed = true},
      {.name = "Text1", .system_component = {"REG_SZ", "1"}, .listed = true},
      {.name = "Short", .system_component = {"set-raw:REG_DWORD", "010000"}, .listed = true},
      {.name = "Absent", .system_component = {}, .listed = true},
  };
  for (const Case& c : cases) {
    entry(hklm + c.name, c.name);
    if (c.system_component.empty()) continue;
    // rfind with position 0 tests only the start of the string; the prefix is 8 characters long,
    // which is what substr(8) removes.
    if (c.system_component[0].rfind("set-raw:", 0) == 0) {
      machine.reg(
          {"set-raw", hklm + c.name, "SystemComponent", c.system_component[0].substr(8), c.system_component[1]});
    } else {
      machine.reg({"set", hklm + c.name, "SystemComponent", c.system_component[0], c.system_component[1]});
    }
  }
  // One scan after all entries are written, so the cases also must not influence each other.
  std::vector<std::string> listed = names();
  for (const Case& c : cases) {
    EXPECT_EQ(std::find(listed.begin(), listed.end(), c.name) != listed.end(), c.listed) << c.name;
  }
}

TEST_F(Scan, DisplayNamesAreCutOrSplitAndEntriesWithoutOneSkipped) {
  // The raw bytes hold more text after a zero character; the name ends at that zero and comes out
  // as "Tool".
  machine.reg({"set-raw", hklm + "Cut", "DisplayName", "REG_SZ", "54006f006f006c0000006a0075006e006b00"});
  machine.reg({"set", hklm + "Lines", "DisplayName", "REG_MULTI_SZ", "A", "B"});
  // The text starts with a zero character, so the name is present but empty, and the entry is
  // still listed. NoName has no such value and Binary has the wrong type, and both are skipped.
  machine.reg({"set-raw", hklm + "Empty", "DisplayName", "REG_SZ", "00004100"});
  machine.reg({"set", hklm + "NoName", "Publisher", "REG_SZ", "Nobody"});
  machine.reg({"set", hklm + "Binary", "DisplayName", "REG_BINARY", "4100"});
  // The lines of a multi-string are joined by a newline, and the empty name sorts first.
  EXPECT_EQ(names(), (std::vector<std::string>{"", "A\nB", "Tool"}));
}

TEST_F(Scan, FieldsOfOneEntry) {
  const std::string key = hklm + "{GUID-1}";
  entry(key, "微信");
  machine.reg({"set", key, "DisplayVersion", "REG_SZ", "3.9"});
  machine.reg({"set", key, "Publisher", "REG_SZ", "Maker"});
  // The quotes and the ",0" icon index are dropped for both display_icon and exe_path, whereas the
  // install location and uninstall commands below keep their quotes.
  machine.reg({"set", key, "DisplayIcon", "REG_SZ", "\"C:\\Program Files\\WeChat\\WeChat.exe\",0"});
  machine.reg({"set", key, "InstallDate", "REG_SZ", "20240131"});
  machine.reg({"set", key, "InstallLocation", "REG_SZ", "\"C:\\Program Files\\WeChat\""});
  machine.reg({"set", key, "UninstallString", "REG_EXPAND_SZ", "\"C:\\Program Files\\WeChat\\uninst.exe\""});
  machine.reg({"set", key, "QuietUninstallString", "REG_SZ", "\"C:\\Program Files\\WeChat\\uninst.exe\" /S"});
  // The largest DWORD, counted in units of 1024 bytes: 4294967295 * 1024 = 4398046510080, which
  // needs a 64-bit product.
  machine.reg({"set", key, "EstimatedSize", "REG_DWORD", "4294967295"});
  // Comes last because writing a value updates a key's modification time. The day differs from
  // InstallDate, so the expected date shows that the written value takes precedence.
  machine.reg({"touch", key, "2024-03-04 05:06:07 UTC"});
  auto programs = list_installed_programs();
  ASSERT_EQ(programs.size(), 1u);
  ProgramInfo expected;
  // Only the subkey's own name is kept, without the location before it.
  expected.key = "{GUID-1}";
  expected.display_name = "微信";
  expected.display_version = "3.9";
  expected.display_icon = "C:\\Program Files\\WeChat\\WeChat.exe";
  expected.exe_path = "C:\\Program Files\\WeChat\\WeChat.exe";
  expected.install_date = "2024-01-31";
  expected.publisher = "Maker";
  expected.install_location = "\"C:\\Program Files\\WeChat\"";
  expected.uninstall_string = "\"C:\\Program Files\\WeChat\\uninst.exe\"";
  expected.quiet_uninstall_string = "\"C:\\Program Files\\WeChat\\uninst.exe\" /S";
  expected.estimate_size = 4398046510080ull;
  expected.modified = 1709528767;
  // Comparing whole records also requires that any field not set above has its default value.
  EXPECT_EQ(programs[0], expected);
}

TEST_F(Scan, DisplayIconAndInstallDateForms) {
  struct Case {
    std::string name, display_icon, install_date;  // "-" leaves the value out
    // An icon path may be kept while exe is empty, as with App.EXE in capitals or an .ico file; a
    // path with an unexpanded variable gives neither. For dates, "2024", "2024-01-31" and a
    // missing value fall back to the key's day, 2024-03-04, while "31/01/2024", "00000101" and
    // "abcd0101" give an empty date.
    std::string icon, exe, date;
  } cases[] = {
      {"Upper", "C:\\App\\App.EXE", "20200101", "C:\\App\\App.EXE", "", "2020-01-01"},
      {"Variable", "%ProgramFiles%\\App\\app.exe", "2024", "", "", "2024-03-04"},
      {"Args", "C:\\App\\app.exe /uninstall", "2024-01-31", "C:\\App\\app.exe", "C:\\App\\app.exe", "2024-03-04"},
      {"Ico", "C:\\App\\app.ico,0", "31/01/2024", "C:\\App\\app.ico", "", ""},
      {"Zeros", "-", "00000101", "", "", ""},
      {"Letters", "-", "abcd0101", "", "", ""},
      {"NoDate", "-", "-", "", "", "2024-03-04"},
  };
  for (const Case& c : cases) {
    entry(hklm + c.name, c.name);
    if (c.display_icon != "-") machine.reg({"set", hklm + c.name, "DisplayIcon", "REG_SZ", c.display_icon});
    if (c.install_date != "-") machine.reg({"set", hklm + c.name, "InstallDate", "REG_SZ", c.install_date});
    // Done after the values are written, since those writes would move the time that the fallback
    // date comes from.
    machine.reg({"touch", hklm + c.name, "2024-03-04 12:00:00 UTC"});
  }
  auto programs = list_installed_programs();
  for (const Case& c : cases) {
    auto found = std::find_if(programs.begin(), programs.end(), [&](auto& p) { return p.display_name == c.name; });
    // Stops the test before the end iterator could be dereferenced.
    ASSERT_NE(found, programs.end()) << c.name;
    EXPECT_EQ(found->display_icon, c.icon) << c.name;
    EXPECT_EQ(found->exe_path, c.exe) << c.name;
    EXPECT_EQ(found->install_date, c.date) << c.name;
  }
}

TEST_F(Scan, SortedForChineseReaders) {
  int n = 0;
  for (const char* name : {"微信", "Apple", "zip", "apple", "360安全卫士", "阿里旺旺", "Zoom"}) {
    // Odd positions go to the user's location and even ones to the 32-bit one, so the order must
    // be made after the locations are merged.
    entry((n % 2 ? hkcu : wow) + "k" + std::to_string(n), name);
    ++n;
  }
  // Digits come before Latin letters, letters compare without case first with the capital ahead on
  // a tie, and Chinese names follow by reading, a before wei.
  EXPECT_EQ(names(), (std::vector<std::string>{"360安全卫士", "Apple", "apple", "Zoom", "zip", "阿里旺旺", "微信"}));
}

TEST_F(Scan, UnreadableLocationsAreReportedAndSkipped) {
  // Creates the user's location only; the two machine locations do not exist and must not keep
  // this entry from being listed.
  entry(hkcu + "Only", "Only");
  testing::internal::CaptureStdout();
  EXPECT_EQ(names(), (std::vector<std::string>{"Only"}));
  std::string out = testing::internal::GetCapturedStdout();
  // The whole output is compared, which fixes the order of the two messages and rules out one for
  // the user's location.
  EXPECT_EQ(
      out,
      "获取程序列表失败：SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall No such file or directory (os error 2)\n"
      "获取程序列表失败：SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall No such file or "
      "directory (os error 2)\n");
}

TEST_F(Scan, NoLocationGivesAnEmptyList) {
  // Captured only to keep the messages about missing locations out of the test log.
  testing::internal::CaptureStdout();
  EXPECT_TRUE(list_installed_programs().empty());
  (void)testing::internal::GetCapturedStdout();
}

}  // namespace
}  // namespace vemora
