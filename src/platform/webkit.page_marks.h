// Page marks: each `performance.mark` a window's page makes, reported to
// the shell.
//
// The shell uses the first window's marks to time work that should wait for
// that page's first paint (`kFirstPaintMark`, which the store's frame makes
// once it has been painted). With the start-up trace on, every window's
// marks are also written as "startup-trace mark LABEL NAME NS" lines (NS:
// the mark's own moment in CLOCK_MONOTONIC, as in every trace line), so
// benchmarks read a page's moments without a WebDriver session, whose
// inspector connection would slow the very start they measure. A window
// with no use for its marks gets nothing installed. Main thread only.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace vemora::platform {

inline constexpr char kFirstPaintMark[] = "frame-first-paint";

using MarkListener = std::function<void(const std::string& name)>;

// `listener` may be empty; it runs on the main thread for every mark.
void install_page_marks(WebKitUserContentManager* content, const std::string& label, MarkListener listener);

}  // namespace vemora::platform
