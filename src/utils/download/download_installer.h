// Where a finished download goes on to its installer.
//
// The downloads sit below the installer run, so the completion does not call
// it itself: the program's start hands it over once with
// `set_download_installer`, before the first command (see
// lib/subsystem_seams.h). `run_download_installer` is called by the
// completion on a thread of its own, for a verified file whose download was
// started with needLaunch; with nothing handed over the file is only kept.
// Handing over is not synchronised with the completions that call it.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/shell.h"

namespace vemora {

using DownloadInstaller = std::function<void(platform::Shell& shell, std::int64_t app_id)>;

void set_download_installer(DownloadInstaller installer);
void run_download_installer(platform::Shell& shell, std::int64_t app_id);

}  // namespace vemora
