// Known folders and the data directory built on them, under Wine's prefix.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>

#include "platform/known_folders.h"
#include "utils/window/data_dir.h"

namespace vemora {
namespace {

// Checks the three folder lookups against the real file system, then checks that the data
// directory and the downloads text are built on those same lookups.
TEST(Win32KnownFolders, EveryFolderExists) {
  for (const auto& folder :
       {platform::local_app_data_folder(), platform::roaming_app_data_folder(), platform::downloads_folder()}) {
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(folder.is_absolute()) << folder.string();
    EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder.string();
  }
  EXPECT_NE(platform::local_app_data_folder(), platform::roaming_app_data_folder());
}

TEST(Win32KnownFolders, TheDataDirectoryIsUnderTheRoamingFolderAndIsMade) {
  const auto dir = app_data_dir();
  EXPECT_EQ(dir, platform::roaming_app_data_folder() / "Talvik" / "VemoraStore");
  EXPECT_TRUE(std::filesystem::is_directory(dir));
  // u8string() gives char8_t units, so they are copied one by one into a std::string to compare
  // with the text from user_downloads_dir().
  const auto downloads = platform::downloads_folder().u8string();
  EXPECT_EQ(user_downloads_dir(), std::string(downloads.begin(), downloads.end()));
}

}  // namespace
}  // namespace vemora
