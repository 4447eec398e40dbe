// The small Windows services: version, debugger output and the file
// operations of a download, with their error codes.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "lib/windows7.h"
#include "platform/debug_output.h"
#include "platform/download_files.h"
#include "platform/os_version.h"
#include "support/log.h"
#include "temp_folder.h"

namespace vemora {
namespace {

using platform::FileErrorKind;

// Wine's default prefix reports Windows 7, so the Windows 7 path is taken.
TEST(Win32OsVersion, WineDefaultsToWindowsSeven) {
  const std::string version = platform::os_version_text();
  EXPECT_EQ(version.rfind("6.1.", 0), 0u) << version;
  EXPECT_TRUE(is_windows_7());
}

// OutputDebugStringA hands its text to a debugger by raising
// DBG_PRINTEXCEPTION_C with the length (NUL included) and the address;
// a vectored handler of the process sees that before anyone else.
std::vector<std::string> debugger_lines;

LONG CALLBACK take_debug_output(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD* record = info->ExceptionRecord;
  if (record->ExceptionCode == DBG_PRINTEXCEPTION_C && record->NumberParameters >= 2) {
    const auto length = static_cast<std::size_t>(record->ExceptionInformation[0]);
    const auto* text = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
    debugger_lines.emplace_back(text, length > 0 ? length - 1 : 0);
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

TEST(Win32DebugOutput, ADebuggerGetsEachLineWholeAndTheEmptyText) {
  PVOID handler = AddVectoredExceptionHandler(1, take_debug_output);
  ASSERT_NE(handler, nullptr);
  debugger_lines.clear();
  debug_log("[TEST] 中文 line");
  debug_log(std::string("a\0b", 3));  // a NUL: the empty text
  RemoveVectoredExceptionHandler(handler);
  ASSERT_EQ(debugger_lines.size(), 2u);
  const std::string& line = debugger_lines[0];
  const std::string tail = " [TEST] 中文 line\n";
  ASSERT_GT(line.size(), tail.size()) << line;  // the time stamp comes first
  EXPECT_EQ(line.substr(line.size() - tail.size()), tail) << line;
  EXPECT_EQ(debugger_lines[1], "");
}

TEST(Win32FileErrors, CodesSortIntoTheirKinds) {
  struct Case {
    int code;
    FileErrorKind kind;
  } cases[] = {
      {ERROR_DISK_FULL, FileErrorKind::disk_full},          // 112
      {ERROR_HANDLE_DISK_FULL, FileErrorKind::disk_full},   // 39
      {ERROR_PATH_NOT_FOUND, FileErrorKind::path_missing},  // 3
      {ERROR_FILE_NOT_FOUND, FileErrorKind::path_missing},  // 2
      {ERROR_INVALID_DRIVE, FileErrorKind::path_missing},   // 15
      {ERROR_ACCESS_DENIED, FileErrorKind::other},          // 5
      {ERROR_SHARING_VIOLATION, FileErrorKind::other},      // 32
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::classify_file_error(c.code), c.kind) << c.code;
    const std::string text = platform::file_error_text(c.code);
    const std::string suffix = " (os error " + std::to_string(c.code) + ")";
    ASSERT_GT(text.size(), suffix.size()) << c.code;  // the system's message comes first
    EXPECT_EQ(text.substr(text.size() - suffix.size()), suffix) << text;
  }
  EXPECT_EQ(ERROR_DISK_FULL, 112);
  EXPECT_EQ(ERROR_HANDLE_DISK_FULL, 39);
  EXPECT_EQ(ERROR_PATH_NOT_FOUND, 3);
}

TEST(Win32DownloadFiles, ChinesePathsAllTheWay) {
  test::TempFolder folder;
  const std::string part = folder.utf8(L"安装包 1.exe.tmp");
  std::FILE* file = platform::open_download_file(part, "w+b");
  ASSERT_NE(file, nullptr);
  std::fputs("MZ", file);
  std::fclose(file);
  EXPECT_TRUE(std::filesystem::is_regular_file(folder.path() / L"安装包 1.exe.tmp"));

  const std::string taken = folder.utf8(L"已有.exe");
  std::fclose(platform::open_download_file(taken, "w+b"));
  bool exists = false;
  EXPECT_FALSE(platform::rename_no_replace(part, taken, &exists));
  EXPECT_TRUE(exists);
  const std::string final_name = folder.utf8(L"安装包 1.exe");
  EXPECT_TRUE(platform::rename_no_replace(part, final_name, &exists));
  EXPECT_FALSE(exists);

  EXPECT_FALSE(platform::remove_regular_file(folder.utf8(L"")));  // a folder
  EXPECT_TRUE(platform::remove_regular_file(final_name));
  EXPECT_FALSE(std::filesystem::exists(folder.path() / L"安装包 1.exe"));
}

TEST(Win32DownloadFiles, AMissingFolderIsAMissingPath) {
  test::TempFolder folder;
  EXPECT_EQ(platform::open_download_file(folder.utf8(L"没有/x.tmp"), "w+b"), nullptr);
  const int code = platform::last_file_error();
  EXPECT_EQ(code, ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(platform::classify_file_error(code), FileErrorKind::path_missing);
}

// The system would read a path only up to a NUL byte: the user's own file.
TEST(Win32DownloadFiles, APathWithANulByteNamesNoFile) {
  test::TempFolder folder;
  const std::string own = folder.utf8(L"自己的.txt");
  std::fclose(platform::open_download_file(own, "w+b"));
  const std::string with_nul = own + std::string(1, '\0') + "\\x.exe.tmp";
  EXPECT_EQ(platform::open_download_file(with_nul, "r+b"), nullptr);
  EXPECT_EQ(platform::classify_file_error(platform::last_file_error()), FileErrorKind::path_missing);
  EXPECT_FALSE(platform::remove_regular_file(with_nul));
  EXPECT_FALSE(platform::rename_no_replace(with_nul, folder.utf8(L"x.exe")));
  EXPECT_TRUE(std::filesystem::exists(folder.path() / L"自己的.txt"));
}

}  // namespace
}  // namespace vemora
