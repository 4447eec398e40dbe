// The system's default handler for a URL, a folder or a file.
//
// `open_with_default_handler` hands the target to the desktop: a web
// address opens in the browser, a folder in the file manager, a program
// starts (in its own folder, as the desktop starts programs; on Linux an
// executable file the desktop has no application for is started directly,
// on Windows the shell's default handler decides). It answers
// once the request is handed over, with the system's reason when it could
// not be. The target is a native path or a URL; the callers decide what
// may be opened. Any thread may call.
#pragma once

#include <string>

#include "support/result.h"

namespace vemora::platform {

Status open_with_default_handler(const std::string& target);

}  // namespace vemora::platform
