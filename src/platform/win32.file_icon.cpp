// File icons from the shell's system image lists: the file's icon index
// from SHGetFileInfoW, its icon from each list (jumbo down to small) and
// the colour bitmap read back top-down as 32-bit pixels with GetDIBits.
// COM is entered per size on the calling thread, apartment-threaded, and
// left again; every handle is released on every way out.
//
// The process's first drawing call is made alone, once: under Wine it
// loads the display driver, and a thread that meets that load while it
// holds the loader lock (the shell's first image list loads the common
// controls, whose start registers window classes) waits for it while the
// load waits for the lock, for good. Icon workers make their first calls
// at once in a process that has shown no window yet (the back end without
// its windows); Windows has no such wait.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
// IID_IImageList is defined here and nowhere else.
#include <initguid.h>
#include <commoncontrols.h>

#include <climits>
#include <mutex>

#include "platform/bgra_pixels.h"
#include "platform/icon_choice.h"
#include "platform/win32.com_ref.h"
#include "platform/win32.com_scope.h"
#include "platform/win32.wide_text.h"

namespace vemora::platform {
namespace {

struct IconGuard {
  HICON icon = nullptr;
  ~IconGuard() {
    if (icon != nullptr) DestroyIcon(icon);
  }
};

struct IconBitmaps {
  ICONINFO info{};
  ~IconBitmaps() {
    if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
    if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
  }
};

struct ScreenDc {
  HDC dc = GetDC(nullptr);
  ~ScreenDc() {
    if (dc != nullptr) ReleaseDC(nullptr, dc);
  }
};

std::optional<IconImage> bitmap_pixels(HBITMAP colour) {
  BITMAP bitmap{};
  if (GetObjectW(colour, sizeof bitmap, &bitmap) != sizeof bitmap) return std::nullopt;
  if (bitmap.bmHeight == INT_MIN || bitmap.bmWidth == INT_MIN) return std::nullopt;
  const LONG width = bitmap.bmWidth < 0 ? -bitmap.bmWidth : bitmap.bmWidth;
  const LONG lines = bitmap.bmHeight < 0 ? -bitmap.bmHeight : bitmap.bmHeight;
  std::vector<std::uint8_t> bgra(static_cast<std::size_t>(width) * static_cast<std::size_t>(lines) * 4);
  ScreenDc screen;
  if (screen.dc == nullptr) return std::nullopt;
  BITMAPINFO header{};
  header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  header.bmiHeader.biWidth = bitmap.bmWidth;
  header.bmiHeader.biHeight = -bitmap.bmHeight;  // rows top to bottom
  header.bmiHeader.biPlanes = 1;
  header.bmiHeader.biBitCount = 32;
  header.bmiHeader.biCompression = BI_RGB;
  const int copied = GetDIBits(screen.dc, colour, 0, static_cast<UINT>(lines), bgra.empty() ? nullptr : bgra.data(),
                               &header, DIB_RGB_COLORS);
  if (copied == 0 || copied != lines) return std::nullopt;
  IconImage image;
  image.width = static_cast<std::uint32_t>(width);
  image.height = static_cast<std::uint32_t>(lines);
  image.rgba = rgba_from_bgra(bgra.data(), static_cast<std::size_t>(width) * static_cast<std::size_t>(lines));
  return image;
}

std::optional<IconImage> icon_at_size(const std::wstring& path, int size) {
  ComScope com;
  if (!com.ok()) return std::nullopt;
  // The file itself is looked at (no SHGFI_USEFILEATTRIBUTES): it must exist.
  SHFILEINFOW info{};
  if (SHGetFileInfoW(path.c_str(), FILE_ATTRIBUTE_NORMAL, &info, sizeof info, SHGFI_SYSICONINDEX) == 0) {
    return std::nullopt;
  }
  ComRef<IImageList> images;
  if (FAILED(SHGetImageList(size, IID_IImageList, reinterpret_cast<void**>(images.out()))) || images.get() == nullptr) {
    return std::nullopt;
  }
  IconGuard icon;
  if (FAILED(images->GetIcon(info.iIcon, ILD_TRANSPARENT, &icon.icon)) || icon.icon == nullptr) return std::nullopt;
  IconBitmaps bitmaps;
  if (!GetIconInfo(icon.icon, &bitmaps.info) || bitmaps.info.hbmColor == nullptr) return std::nullopt;
  return bitmap_pixels(bitmaps.info.hbmColor);
}

void open_display_once() {
  static std::once_flag opened;
  std::call_once(opened, [] { ScreenDc screen; });
}

}  // namespace

std::optional<IconImage> extract_file_icon(const std::filesystem::path& path) {
  open_display_once();
  const std::wstring wide_path = path.wstring();
  return choose_icon<int>({SHIL_JUMBO, SHIL_EXTRALARGE, SHIL_LARGE, SHIL_SMALL},
                          [&](int size) { return icon_at_size(wide_path, size); });
}

}  // namespace vemora::platform
