// Page marks in the start-up trace.
//
// With the start-up trace on, every page of a window reports each
// `performance.mark` it makes to the shell, which writes it as a
// "startup-trace mark LABEL NAME NS" line when the message arrives (NS: the
// CLOCK_MONOTONIC time, as in every trace line). Benchmarks thus read a
// page's moments without a WebDriver session, whose inspector connection
// would slow the very start-up they measure. Without the trace nothing is
// installed. Main thread only.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace vemora::platform {

void install_page_marks(WebKitUserContentManager* content, const std::string& label);

}  // namespace vemora::platform
