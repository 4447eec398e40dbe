// Download file names: what the catalogue's address and file name become
// inside the download folder.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "utils/download/local_file_name.h"

namespace vemora {
namespace {

TEST(LocalFileName, UnsafeNamesFallBackToTheAppId) {
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {"http://h/d/tool_v2.exe", "", "tool_v2.exe"},
      {"http://h/d/tool_v2.exe?x=1#f", "Setup", "Setup.exe"},
      {"http://h/d/a%20b.exe", "", "a%20b.exe"},
      {"http://h/d/", "", "app_7"},
      {"http://h/d/tool", "Setup", "app_7"},  // "Setup." ends in a dot
      {"http://h/d/x", "..", "app_7"},
      {"http://h/d/x.exe", "C:\\Windows\\evil", "evil.exe"},
      {"http://h/d/x.exe", "../../etc/passwd", "passwd.exe"},
      {"http://h/d/CON.exe", "", "app_7.exe"},
      {"http://h/d/x.msi", "com1", "app_7.msi"},
      {"http://h/d/x.exe", "lpt9 ", "app_7.exe"},
      // A device name is what comes before the first dot, however many follow.
      {"http://h/d/NUL.tar.gz", "", "app_7.gz"},
      {"http://h/d/x.exe", "con.setup", "app_7.exe"},
      {"http://h/d/x.exe", "Aux.Setup.v2", "app_7.exe"},
      {"http://h/d/x.exe", "cOm3 .x", "app_7.exe"},
      {"http://h/d/x.exe", "PRN..", "app_7.exe"},
      {"http://h/d/x.exe", "Lpt1. .setup", "app_7.exe"},
      {"http://h/d/x.exe", "console.setup", "console.setup.exe"},
      {"http://h/d/x.exe", "a|b", "app_7.exe"},
      {"http://h/d/x.exe", std::string("a\x01") + "b", "app_7.exe"},
      {"http://h/d/. .", "", "app_7"},
      {"http://h/d/name.exe%3F", "", "name.exe%3F"},
      {"", "", "app_7"},
      {"http://h/d/x.exe", std::string(300, 'n'), "app_7.exe"},
      // Format characters (bidirectional overrides and marks, zero widths, the
      // BOM) would show the name as another one.
      {"http://h/d/x.exe", "setup\u202etxt", "app_7.exe"},  // shown as "setupexe.txt"
      {"http://h/d/x.exe", "\u200f", "app_7.exe"},
      {"http://h/d/x.exe", "\ufeff", "app_7.exe"},
      {"http://h/d/x.exe", "set\u200bup", "app_7.exe"},
      {"http://h/d/x.exe", "a\u2066b\u2069", "app_7.exe"},
      {"http://h/d/x.exe", "a\U000E0041", "app_7.exe"},
      {"http://h/d/x.exe", "安装程序\u00a0v2", "安装程序\u00a0v2.exe"},  // a no-break space is no format character
      {"http://h/d/%E2%80%AEtxt.exe", "", "%E2%80%AEtxt.exe"},           // escapes are never decoded
  };
  for (const auto& [url, filename, expected] : cases) {
    EXPECT_EQ(download_file_name(url, filename, 7), expected) << url << " + " << filename;
  }
}

TEST(LocalFileName, FinalNamesAndFolders) {
  EXPECT_EQ(free_final_name("/d/setup.exe", 1), "/d/setup.exe");
  EXPECT_EQ(free_final_name("/d/setup.exe", 2), "/d/setup (2).exe");
  EXPECT_EQ(effective_download_dir("/somewhere"), "/somewhere");
  EXPECT_EQ(effective_download_dir(""), effective_download_dir("relative/dir"));
  const auto never = [](const std::string&) { return false; };
  EXPECT_EQ(local_download_path("/d", "a.exe", 5, never), "/d/a.exe.tmp");
  const auto first_taken = [](const std::string& p) { return p == "/d/a.exe"; };
  EXPECT_EQ(local_download_path("/d", "a.exe", 5, first_taken), "/d/a (5).exe.tmp");
}

}  // namespace
}  // namespace vemora
