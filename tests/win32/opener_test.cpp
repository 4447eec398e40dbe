// The opener starts a program of ours from a Chinese path, in its folder,
// and names the reason when there is nothing to open.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/opener.h"
#include "temp_folder.h"

namespace vemora {
namespace {

namespace fs = std::filesystem;

TEST(Win32Opener, StartsAProgramInItsOwnFolder) {
  test::TempFolder dir;
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  const fs::path folder = dir.path() / L"已安装 程序";
  fs::create_directories(folder);
  fs::copy_file(fs::path(self).parent_path() / L"child_helper.exe", folder / L"程序.exe");
  auto opened = platform::open_with_default_handler(dir.utf8(L"已安装 程序/程序.exe"));
  ASSERT_TRUE(opened.ok()) << opened.error();
  const fs::path marker = folder / L"opened.txt";
  for (int i = 0; i < 400 && !fs::exists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(fs::exists(marker));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let it close the file before the folder goes
}

TEST(Win32Opener, NothingToOpenIsAnError) {
  test::TempFolder dir;
  auto opened = platform::open_with_default_handler(dir.utf8(L"没有.exe"));
  ASSERT_FALSE(opened.ok());
  EXPECT_NE(opened.error().find("(os error"), std::string::npos) << opened.error();
}

}  // namespace
}  // namespace vemora
