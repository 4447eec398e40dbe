// What happens when a transfer ends: the row records the outcome.
//
// `on_download_event` is the task's one-shot callback; it runs on the
// worker thread and only hands the outcome to the wait pool, where
// `on_download_finished` runs. A cancelled transfer changes nothing.
// An outcome applies only while it belongs to the app's current download:
// its generation is still the key's latest and the row still names its
// file; a stale one is dropped, so it never completes a newer download or
// renames a file that is still being written. A completed (verified) file
// is moved to its name without ".tmp", never over another file (a free
// name "name (2).exe" instead); a failed move is a failure. The row then
// holds completed, the final path and the time, or failed and the text
// the user sees ("网络错误", "磁盘空间不足", "下载路径不存在" by the
// failure's kind; other texts unchanged). One "download_progress" with the
// row follows. With need_launch 1 a completed file goes on to the installer
// run (installer_hook.h) on a thread of its own.
#pragma once

#include <cstdint>

#include "platform/shell.h"
#include "utils/download/download_manager.h"

namespace vemora {

void on_download_event(platform::Shell& shell, std::int64_t app_id, DownloadOutcome outcome);
void on_download_finished(platform::Shell& shell, std::int64_t app_id, const DownloadOutcome& outcome);

// The stored text for a failed transfer.
std::string stored_error_text(const DownloadOutcome& outcome);

}  // namespace vemora
