// The shell's icon of a program of ours that carries one, and of files
// that are not there.
#include <gtest/gtest.h>
#include <objbase.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_icon.h"
#include "platform/png_encode.h"
#include "temp_folder.h"

namespace vemora {
namespace {

namespace fs = std::filesystem;

fs::path beside_me(const wchar_t* name) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  return fs::path(self).parent_path() / name;
}

std::size_t opaque_pixels(const platform::IconImage& image) {
  std::size_t count = 0;
  for (std::size_t i = 3; i < image.rgba.size(); i += 4) count += image.rgba[i] != 0;
  return count;
}

// Windows maps ".exe" to "exefile", whose DefaultIcon "%1" is the program's
// own icon. Wine's prefix has the class but not the mapping, so the test
// supplies it for its run where it is missing.
class ExeAssociation {
 public:
  ExeAssociation() {
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Classes\\.exe", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        &disposition) != ERROR_SUCCESS) {
      return;
    }
    created_ = disposition == REG_CREATED_NEW_KEY;
    if (created_) {
      const wchar_t value[] = L"exefile";
      RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), sizeof value);
    }
    RegCloseKey(key);
  }
  ~ExeAssociation() {
    if (created_) RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"Software\\Classes\\.exe");
  }

 private:
  bool created_ = false;
};

TEST(Win32FileIcon, AProgramsOwnIconComesBackInColour) {
  ExeAssociation association;
  test::TempFolder dir;
  const fs::path copy = dir.path() / L"图标 程序.exe";  // a Chinese path with a blank
  fs::copy_file(beside_me(L"icon_carrier.exe"), copy);
  auto image = platform::extract_file_icon(copy);
  ASSERT_TRUE(image.has_value());
  ASSERT_GT(image->width, 0u);
  EXPECT_EQ(image->rgba.size(), std::size_t{image->width} * image->height * 4);
  EXPECT_GT(opaque_pixels(*image), image->rgba.size() / 4 / 4);
  EXPECT_TRUE(platform::icon_reaches_out(*image));
  // The disc is red: R 220, G 80, B 40 where it is opaque.
  const std::size_t centre = (std::size_t{image->height} / 2 * image->width + image->width / 2) * 4;
  EXPECT_GT(image->rgba[centre], image->rgba[centre + 2])
      << image->width << " px: " << int(image->rgba[centre]) << "," << int(image->rgba[centre + 1]) << ","
      << int(image->rgba[centre + 2]) << "," << int(image->rgba[centre + 3]);
  EXPECT_EQ(image->rgba[centre + 3], 255);

  // The icon file the store keeps: a PNG of the icon's size. The encoder
  // works inside the caller's COM apartment (extract_file_icon has left its
  // own by now).
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  auto png = encode_png(*image);
  if (SUCCEEDED(com)) CoUninitialize();
  ASSERT_TRUE(png.ok()) << png.error();
  ASSERT_TRUE(is_png(*png));
  ASSERT_GE(png->size(), 24u);
  auto big_endian = [&](std::size_t at) {
    return (std::uint32_t{(*png)[at]} << 24) | (std::uint32_t{(*png)[at + 1]} << 16) |
           (std::uint32_t{(*png)[at + 2]} << 8) | (*png)[at + 3];
  };
  EXPECT_EQ(big_endian(16), image->width);  // IHDR
  EXPECT_EQ(big_endian(20), image->height);
}

// Fresh processes (icon_threads.cpp), four at a time, each asking for
// icons on four threads before anything else in it draws: every one ends.
// Under Wine half of them or more stood still for good when those first
// calls raced (a display driver load against the loader lock).
TEST(Win32FileIcon, IconsAskedOnManyThreadsFirstThingAllComeBack) {
  constexpr int kRounds = 4, kAtOnce = 4;
  constexpr DWORD kRoundBoundMs = 20000;
  const std::wstring command =
      L"\"" + beside_me(L"icon_threads.exe").wstring() + L"\" \"" + beside_me(L"icon_carrier.exe").wstring() + L"\"";
  int stuck = 0;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<HANDLE> started;
    for (int i = 0; i < kAtOnce; ++i) {
      std::wstring line = command;
      STARTUPINFOW startup{};
      startup.cb = sizeof startup;
      PROCESS_INFORMATION info{};
      ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
          << GetLastError();
      CloseHandle(info.hThread);
      started.push_back(info.hProcess);
    }
    WaitForMultipleObjects(static_cast<DWORD>(started.size()), started.data(), TRUE, kRoundBoundMs);
    for (HANDLE process : started) {
      DWORD code = STILL_ACTIVE;
      GetExitCodeProcess(process, &code);
      if (code == STILL_ACTIVE) {
        ++stuck;
        TerminateProcess(process, 1);
      } else {
        EXPECT_EQ(code, 0u);
      }
      CloseHandle(process);
    }
  }
  EXPECT_EQ(stuck, 0) << "of " << kRounds * kAtOnce << " processes, " << stuck << " never ended";
}

TEST(Win32FileIcon, AMissingFileHasNoIcon) {
  test::TempFolder dir;
  EXPECT_FALSE(platform::extract_file_icon(dir.path() / L"没有.exe").has_value());
}

}  // namespace
}  // namespace vemora
