/*
 * Measures a native window and clips it to a rounded outline, with window handles passed in as
 * 64-bit integers.
 */
#include <windows.h>

#include "platform/window_region.h"

namespace vemora::platform {
namespace {

HWND window_of(std::int64_t handle) { return reinterpret_cast<HWND>(static_cast<std::intptr_t>(handle)); }

}  // namespace

Result<Size> native_window_size(std::int64_t handle) {
  RECT rect{};
  if (!GetWindowRect(window_of(handle), &rect)) {
    (void)GetLastError();  // read and dropped: the text is fixed
    return make_error("GetWindowRect failed");
  }
  const LONG width = rect.right - rect.left;
  const LONG height = rect.bottom - rect.top;
  // A negative difference would wrap to a huge unsigned number, so it becomes 0.
  return Size{static_cast<std::uint32_t>(width > 0 ? width : 0), static_cast<std::uint32_t>(height > 0 ? height : 0)};
}

Status set_native_window_region(std::int64_t handle, const RoundRegion& region) {
  HRGN shape = CreateRoundRectRgn(region.left, region.top, region.right, region.bottom, region.ellipse_width,
                                  region.ellipse_height);
  if (shape == nullptr) return make_error("CreateRoundRectRgn failed");
  // On success the system owns the region, and it must be neither deleted nor used again here. On
  // failure it still belongs to this function, which has to free it.
  if (SetWindowRgn(window_of(handle), shape, TRUE) == 0) {
    DeleteObject(shape);  // not taken over by the system
    return make_error("SetWindowRgn failed");
  }
  return {};
}

}  // namespace vemora::platform
