// The settings' folder chooser on Windows: the shell's dialog picking
// folders, owned by the window it is named, under the title it is given;
// cancelled here by a posted message, as the user's Cancel button does.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <thread>

#include "platform/folder_dialog.h"
#include "platform/win32.wide_text.h"
#include "temp_folder.h"

namespace vemora::platform {
namespace {

struct SeenDialog {
  std::atomic<HWND> window{nullptr};
  std::atomic<HWND> owner{nullptr};
};

// Looks for the dialog by its title until `done`, notes its owner and
// cancels it.
void cancel_when_shown(const std::wstring& title, SeenDialog& seen, const std::atomic<bool>& done) {
  while (!done) {
    if (HWND dialog = FindWindowW(nullptr, title.c_str())) {
      seen.window = dialog;
      seen.owner = GetWindow(dialog, GW_OWNER);
      PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
      return;
    }
    Sleep(50);
  }
}

TEST(Win32FolderDialog, OpensOverItsOwnerUnderItsTitleAndCancelledAnswersNothing) {
  test::TempFolder start;
  HWND owner = CreateWindowExW(0, L"STATIC", L"settings owner", WS_OVERLAPPEDWINDOW, 0, 0, 600, 400, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(owner, nullptr);
  const std::wstring title = L"选择下载目录";
  SeenDialog seen;
  std::atomic<bool> done{false};
  std::thread watcher([&] { cancel_when_shown(title, seen, done); });
  const auto chosen = choose_folder_dialog({reinterpret_cast<std::int64_t>(owner), win32::utf8(title), start.utf8("")});
  done = true;
  watcher.join();
  DestroyWindow(owner);
  ASSERT_NE(seen.window.load(), nullptr) << "no dialog titled as asked was shown";
  EXPECT_EQ(seen.owner.load(), owner) << "the dialog is not owned by the window it was named";
  EXPECT_FALSE(chosen) << "a cancelled dialog answered " << chosen.value_or("");
}

}  // namespace
}  // namespace vemora::platform
