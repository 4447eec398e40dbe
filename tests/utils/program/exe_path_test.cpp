// The executable path inside a registry command or icon value.
#include <string>

#include <gtest/gtest.h>

#include "utils/program/exe_path.h"

namespace vemora {
namespace {

// Takes a path from its drive letter to the last extension in the value, dropping quotes, icon
// indexes and line breaks around or inside it. The last extension wins even across arguments, so
// app.exe --log=C:\x.txt comes back whole. A bare name, an empty stem or an empty extension gives
// an empty string.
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
  // Unlike the extraction above, this check is case-sensitive and needs the dot, so .EXE and a
  // bare exe both fail.
  EXPECT_TRUE(ends_with_exe("C:\\a.exe"));
  EXPECT_FALSE(ends_with_exe("C:\\a.EXE"));
  EXPECT_FALSE(ends_with_exe("exe"));
}

}  // namespace
}  // namespace vemora
