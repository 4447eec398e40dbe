// A native window's outline: its outer size and a rounded clipping region.
//
// What the Windows shell does behind `Shell::outer_size` and
// `Shell::set_region` for a window handle: GetWindowRect for the size, and
// CreateRoundRectRgn with SetWindowRgn (the window redrawn; the system owns
// the region afterwards) for the outline. The failures are the texts the
// command `set_window_corner_radius` answers: "GetWindowRect failed",
// "CreateRoundRectRgn failed" and "SetWindowRgn failed". On Linux the GTK
// shell shapes its windows itself (gtk.shell.cpp) and this file has no
// counterpart. Callable from any thread; the region takes effect on the
// window's own thread.
#pragma once

#include <cstdint>

#include "platform/shell.h"
#include "support/result.h"

namespace vemora::platform {

Result<Size> native_window_size(std::int64_t handle);
Status set_native_window_region(std::int64_t handle, const RoundRegion& region);

}  // namespace vemora::platform
