// A fresh folder under the user's temporary folder for one test, with a
// Chinese name so every path a test builds from it leaves the ANSI code
// page; removed with its contents when the test ends.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

namespace vemora::test {

class TempFolder {
 public:
  TempFolder() {
    wchar_t base[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, base);
    path_ = std::filesystem::path(base) /
            (L"测试 " + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount64()));
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // A path inside, as UTF-8 text (what the program's interfaces take).
  std::string utf8(const std::filesystem::path& relative) const {
    const std::u8string text = (path_ / relative).u8string();
    return std::string(text.begin(), text.end());
  }

 private:
  std::filesystem::path path_;
};

}  // namespace vemora::test
