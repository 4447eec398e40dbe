// The one door from a finished download into the installer run.
//
// `install_downloaded_app(shell, app_id)` is what the download completion
// reaches through `run_download_installer` (bound at start-up, see
// lib/subsystem_seams.h) once the file of `app_id` has been verified,
// renamed to its final name and its row written as completed, and only when
// the download was started with needLaunch. It reads the download row again by itself
// (completed, the final `local_path`, `install_param`), runs the installer
// and waits for it and its children, and reports to the pages on its own
// ("install_error", "program_update", "download_progress"). The completion
// ignores its result. It is called on a thread of its own, never on a pool
// worker, so it may block for as long as the installer runs; it must not
// throw (install_flow.h tells the run).
#pragma once

#include <cstdint>

#include "platform/shell.h"

namespace vemora {

void install_downloaded_app(platform::Shell& shell, std::int64_t app_id);

}  // namespace vemora
