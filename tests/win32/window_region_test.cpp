// A test window given the rounded outline the setup hook gives "main" on
// Windows 7 (Wine's default prefix reports Windows 7).
#include <gtest/gtest.h>
#include <windows.h>

#include "lib/windows7.h"
#include "platform/window_region.h"
#include "utils/window/round_region.h"

namespace vemora {
namespace {

// Runs the native size query and region setter against a real window: the size read back feeds
// corner_region, the result is applied, and GDI then reports the bounding box of what the window
// holds. Windows cross the platform calls as 64-bit integers, so handles are converted here first.
// A second test passes a number that is no window and expects each call's error text.
std::int64_t handle_of(HWND window) { return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(window)); }

class TestWindow {
 public:
  TestWindow(int width, int height) {
    WNDCLASSW type{};
    type.lpfnWndProc = DefWindowProcW;
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = L"VemoraRegionTest";
    RegisterClassW(&type);
    // A popup without border or caption styles has no frame, so 300 by 200 here is also the full
    // window rectangle.
    window_ = CreateWindowExW(0, L"VemoraRegionTest", L"区域", WS_POPUP, 10, 20, width, height, nullptr, nullptr,
                              type.hInstance, nullptr);
  }
  ~TestWindow() {
    if (window_ != nullptr) DestroyWindow(window_);
  }
  HWND get() const { return window_; }

 private:
  HWND window_ = nullptr;
};

TEST(Win32WindowRegion, TheWindowsSevenPathRoundsATestWindow) {
  ASSERT_TRUE(is_windows_7());
  TestWindow window(300, 200);
  ASSERT_NE(window.get(), nullptr);
  const auto size = platform::native_window_size(handle_of(window.get()));
  ASSERT_TRUE(size.ok()) << size.error();
  EXPECT_EQ(*size, (platform::Size{300, 200}));
  auto region = corner_region(static_cast<std::int32_t>(size->width), static_cast<std::int32_t>(size->height), 14);
  ASSERT_TRUE(region.ok());
  ASSERT_TRUE(platform::set_native_window_region(handle_of(window.get()), *region));

  // GetWindowRgn copies into an existing region, so an empty one is created first; it returns
  // ERROR when the window has no region.
  HRGN held = CreateRectRgn(0, 0, 0, 0);
  ASSERT_NE(GetWindowRgn(window.get(), held), ERROR);
  RECT box{};
  GetRgnBox(held, &box);
  DeleteObject(held);
  // The rounded rectangle (2, 3)-(299, 198); its box ends one short of it.
  EXPECT_EQ(box.left, 2);
  EXPECT_EQ(box.top, 3);
  EXPECT_LE(box.right, 299);
  EXPECT_GE(box.right, 298);
  EXPECT_LE(box.bottom, 198);
  EXPECT_GE(box.bottom, 197);
}

TEST(Win32WindowRegion, AHandleThatIsNoWindowIsRefused) {
  EXPECT_EQ(platform::native_window_size(12345).error(), "GetWindowRect failed");
  EXPECT_EQ(platform::set_native_window_region(12345, platform::RoundRegion{2, 3, 10, 10, 4, 4}).error(),
            "SetWindowRgn failed");
}

}  // namespace
}  // namespace vemora
